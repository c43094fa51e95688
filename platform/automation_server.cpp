/*
 * Reads one request frame at a time, decodes its fields in a fixed order, carries out the call and
 * sends one answer frame. Objects themselves do not cross the channel: out files each one under a
 * number, and in turns a number back into the object. The map therefore holds its reference until
 * a release request or the end of the function.
 */
#include "platform/automation_server.h"

#include <map>

#include "base/child_limits.h"
#include "hwp/dispatch_wire.h"
#include "hwp/document_budget.h"
#include "hwp/hwpx_automation.h"

namespace kestrowan::platform {

namespace wire = hwp::wire;

int serveAutomation(hwp::HwpAutomation& automation, int channel) {
  std::map<uint64_t, hwp::DispatchPtr> objects;
  uint64_t next_handle = 1;
  const wire::ObjectOut out = [&](const hwp::DispatchPtr& object) {
    // Numbers start at 1 and are not reused, so a handle kept after its release cannot reach a
    // newer object.
    objects[next_handle] = object;
    return next_handle++;
  };
  const wire::ObjectIn in = [&](uint64_t handle) {
    const auto it = objects.find(handle);
    return it == objects.end() ? hwp::DispatchPtr() : it->second;
  };
  std::string frame;
  while (wire::receiveFrame(channel, frame)) {
    wire::Reader request(frame);
    const auto op = static_cast<wire::Op>(request.u8());
    const uint64_t handle = request.u64();
    const std::string member = request.text();
    // The count comes from the sender, so it is capped by the frame's size before anything is
    // allocated: a 40-byte frame claiming a million arguments gets 40 slots.
    std::vector<hwp::Variant> args(static_cast<size_t>(std::min<uint64_t>(request.u64(), frame.size())));
    for (hwp::Variant& arg : args) arg = request.variant(in);
    if (!request.ok()) return 1;
    if (op == wire::Op::kRelease) {
      objects.erase(handle);
      // A release gets no answer frame. Sending one would put every later answer out of step with
      // its request.
      continue;
    }
    hwp::DispatchResult result;
    if (op == wire::Op::kCreate) {
      result.value = automation.create(member);
    } else if (const hwp::DispatchPtr object = in(handle); !object) {
      result.error = "The object invoked has disconnected from its clients.";
    } else if (op == wire::Op::kCall) {
      result = object->call(member, args);
    } else if (op == wire::Op::kGet) {
      result = object->get(member);
      // A parser that met the data limit answers as if the document were unreadable; its peak
      // tells the reason.
      if (member == hwp::kOpenFailureProperty && !result.failed()) {
        const auto* reason = std::get_if<std::string>(&result.value);
        if (reason && reason->empty() && base::nearOwnDataLimit()) result.value = std::string(hwp::kDocumentTooLarge);
      }
    } else if (op == wire::Op::kPut) {
      result = object->put(member, args.empty() ? hwp::Variant() : args.front());
    } else {
      return 1;
    }
    wire::Writer answer;
    answer.variant(result.value, out);
    answer.text(result.error);
    // A failed send is taken as the program having closed the stream, hence the normal status.
    if (!wire::sendFrame(channel, answer.bytes())) return 0;
  }
  return 0;
}

}  // namespace kestrowan::platform
