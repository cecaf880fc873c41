#pragma once
// A plug-in of the older framework as three parts side by side: its bus analyzer, its dialogs and
// its build. COldPlug owns the analyzer and hands it to the settings dialog, so the dialog shows
// and edits what the analyzer decodes instead of holding the analyzer itself:
//
//   class CMySetupDlg : public COldAnalyzerDlg { ... };     // the form, over the analyzer
//   using CMyPlug = COldPlug<CMyAnalyzer, CMySetupDlg, CMyTriggerDlg>;
//   ... return new CMyPlug(kMyFacadeBuild);
#include <memory>
#include <type_traits>

#include "framework-old/PlugFacade.h"

// A settings dialog working on an analyzer that lives beside it.
class COldAnalyzerDlg : public COldSetupDlg {
public:
    explicit COldAnalyzerDlg(CBusAnalyzerBase& analyzer) : m_analyzer(analyzer) {}
    CBusAnalyzerBase& Analyzer() override { return m_analyzer; }

private:
    CBusAnalyzerBase& m_analyzer;
};

namespace old_plug_detail {
// Made before the facade, which is given the dialogs built over it.
template <class Analyzer>
struct AnalyzerHolder {
    Analyzer analyzer;
};
}  // namespace old_plug_detail

// TriggerDlg void: a build without a trigger page.
template <class Analyzer, class SetupDlg, class TriggerDlg = void>
class COldPlug : private old_plug_detail::AnalyzerHolder<Analyzer>, public CPlugFacade {
public:
    explicit COldPlug(const FacadeBuild& build)
        : CPlugFacade(build, std::make_unique<SetupDlg>(this->analyzer), MakeTrigger())
    {}
    Analyzer& GetAnalyzer() { return this->analyzer; }

private:
    static std::unique_ptr<COldTriggerDlg> MakeTrigger()
    {
        if constexpr (std::is_void_v<TriggerDlg>)
            return nullptr;
        else
            return std::make_unique<TriggerDlg>();
    }
};
