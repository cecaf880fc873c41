#pragma once
// A capture document whose plug-ins are hosted by a plug-in host, as the program makes it.
#include <memory>

#include "document/VynTraceDoc.h"
#include "plughost/PlugHost.h"

struct Hosted {
    std::unique_ptr<CVynTraceDoc> doc;
    CPlugHost* host = nullptr;
};

// A document on `display` whose plug-ins are hosted from the program's Plug folder.
inline Hosted HostedDocument(IWavePane& display)
{
    Hosted made{std::make_unique<CVynTraceDoc>()};
    made.doc->SetDisplay(&display);
    auto host = std::make_unique<CPlugHost>();
    made.host = host.get();
    made.doc->SetPlugList(std::move(host));
    return made;
}
