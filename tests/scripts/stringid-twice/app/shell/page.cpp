// A page that defines a string id of its own: check-string-ids must refuse it.
namespace {
constexpr uint32_t kMsgTwo = 101;
}
