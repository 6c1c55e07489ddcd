#pragma once
// Large response bodies of the API client reach the page outside the bridge:
// the bridge answer carries a one-time address on the app's own scheme, and the
// page fetches the bytes from there. Passing tens of megabytes as base64 inside
// a JSON answer made the page parse it all in one go and stopped it for half a
// second; a fetch reads the bytes without holding the page's thread.
//
// The page reads a body in pieces (HTTP byte ranges): the web view moves a
// scheme's answer to the page in small blocks, one message each, and tens of
// megabytes at once flooded the page's thread for a fifth of a second.
//
// Each address holds 24 random bytes and works until its body has been read to
// the end, once; it is forgotten after two minutes when nobody read it to the
// end. The scheme serves it to the app's own pages only.
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nodara::host {

class ResponseHandoff {
 public:
  static constexpr std::string_view kPathPrefix = "/.response-body/";
  static constexpr std::chrono::seconds kKeepFor{120};
  // Bodies waiting at once, in bytes: the oldest go first beyond it (a page that
  // stopped fetching must not make the host hold everything it was sent).
  static constexpr std::size_t kMaxHeldBytes = 200u * 1024 * 1024;

  using Clock = std::chrono::steady_clock;

  // `origin` is the app's own origin ("nodara-app://localhost"), which the
  // addresses handed out start with.
  explicit ResponseHandoff(std::string origin) : origin_(std::move(origin)) {}

  // Keeps `bytes` and returns the one address they can be fetched from.
  std::string hold(std::string bytes, Clock::time_point now = Clock::now());
  // A stretch of a held body: bytes[offset, offset + length) of `total`.
  struct Piece {
    std::shared_ptr<const std::string> bytes;
    std::size_t offset = 0, length = 0;
    std::size_t total() const { return bytes->size(); }
  };
  // `range` is the request's Range header ("" for the whole body; "bytes=FIRST-LAST" or
  // "bytes=FIRST-"). Null when the path names nothing (unknown, read to the end, or expired) or
  // the range is not one this serves; the body is forgotten once a piece reaches its end.
  std::optional<Piece> read(std::string_view path, std::string_view range = {}, Clock::time_point now = Clock::now());

  std::size_t held_bytes() const;

 private:
  struct Held {
    std::string id;
    std::shared_ptr<const std::string> bytes;
    Clock::time_point since;
  };
  void forget_old(Clock::time_point now);  // mutex_ held

  std::string origin_;
  mutable std::mutex mutex_;
  std::deque<Held> held_;  // oldest first
  std::size_t held_bytes_ = 0;
};

}  // namespace nodara::host
