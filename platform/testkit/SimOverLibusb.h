#pragma once
// Simulated analyzers reached through the libusb backend, for tests of what a driver does when its
// pipes lead to a real analyzer: while the object lives the simulated bus is inactive, so the pipe
// API takes the libusb path (listing, pipe names to endpoints, asynchronous transfers, aborts),
// and only the last step differs: the devices listed are the given models, and each transfer is
// handed to its model in place of libusb's own calls.
//
//   auto model = vynsim::CQX5200Model::Attach("QX5532");
//   vyn::testkit::SimOverLibusb usb;
//   usb.Add("{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 0000:0001 model=QX5532 pipes=81,01,82,02,83", model);
#include <memory>
#include <string>

#include "platform/usb/UsbSimBus.h"

namespace vyn::testkit {

class SimOverLibusb {
public:
    SimOverLibusb();
    ~SimOverLibusb();
    SimOverLibusb(const SimOverLibusb&) = delete;
    SimOverLibusb& operator=(const SimOverLibusb&) = delete;

    // Lists the model as a present analyzer of the line of Hardware/UsbDevices.txt (interface
    // class, ids, model=, pipes= with each endpoint's direction as the driver uses the pipe). The
    // endpoints must differ from those of the models added before. False when the line does not
    // parse, gives no pipes or reuses an endpoint.
    bool Add(const std::string& deviceMapLine, std::shared_ptr<ISimUsbDevice> model);

    class Calls;  // what stands in for libusb's transfer calls

private:
    std::unique_ptr<Calls> m_calls;
    bool m_busWasActive = false;
};

}  // namespace vyn::testkit
