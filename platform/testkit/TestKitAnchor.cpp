// Keeps the test kit a valid library while it has no other sources.
namespace vyn::testkit {
int TestKitAnchor() { return 0; }
}  // namespace vyn::testkit
