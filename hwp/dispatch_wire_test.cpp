#include "hwp/dispatch_wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrowan::hwp::wire {
namespace {

class Object : public Dispatch {
 public:
  DispatchResult call(const std::string&, const std::vector<Variant>&) override { return {}; }
  DispatchResult get(const std::string&) override { return {}; }
  DispatchResult put(const std::string&, const Variant&) override { return {}; }
};

TEST(DispatchWire, EveryValueComesBackAsItWentWithObjectsAsHandles) {
  const DispatchPtr object = std::make_shared<Object>();
  const std::vector<Variant> values = {std::monostate{}, true,  false, int32_t{-7}, int64_t{-(int64_t{1} << 40)},
                                       2.5,             std::string("가정통신문\r\n"), std::string(), object,
                                       DispatchPtr()};
  Writer writer;
  for (const Variant& v : values) writer.variant(v, [&](const DispatchPtr& o) { return o == object ? 42u : 0u; });
  Reader reader(writer.bytes());
  std::vector<uint64_t> handles;
  for (const Variant& want : values) {
    const Variant got = reader.variant([&](uint64_t h) {
      handles.push_back(h);
      return object;
    });
    if (std::holds_alternative<DispatchPtr>(want)) {
      EXPECT_EQ(std::get<DispatchPtr>(got), std::get<DispatchPtr>(want));
    } else {
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(handles, std::vector<uint64_t>{42});
}

// An answer from a child that read a hostile document is read within its bounds: a cut one, an
// unknown value or a length past the end fails the read instead of reading on.
TEST(DispatchWire, MalformedFramesFailTheRead) {
  Writer text;
  text.u8(5);  // a text
  text.u64(uint64_t{1} << 60);
  const std::string cut = [] {
    Writer w;
    w.variant(std::string("abcdef"), {});
    return w.bytes().substr(0, 6);
  }();
  for (const std::string& bad : {text.bytes(), cut, std::string("\x09", 1), std::string()}) {
    Reader reader(bad);
    reader.variant([](uint64_t) { return DispatchPtr(); });
    EXPECT_FALSE(reader.ok());
  }

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_TRUE(sendFrame(pair[0], "answer"));
  std::string frame;
  ASSERT_TRUE(receiveFrame(pair[1], frame));
  EXPECT_EQ(frame, "answer");
  // A length past the largest frame is refused before anything is held for it.
  const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
  ASSERT_EQ(::write(pair[0], huge, sizeof huge), 4);
  EXPECT_FALSE(receiveFrame(pair[1], frame));
  // A wait that is given up ends without a frame; the end of the stream too.
  EXPECT_FALSE(receiveFrame(pair[1], frame, [] { return false; }));
  ::close(pair[0]);
  EXPECT_FALSE(receiveFrame(pair[1], frame));
  ::close(pair[1]);
}

}  // namespace
}  // namespace kestrowan::hwp::wire
