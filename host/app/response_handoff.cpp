/*
 * Keeps response bodies under one mutex in a deque, oldest first, each behind a random id that
 * hold returns inside an address. read finds a body by id, cuts the requested byte range and
 * forgets the body once a piece reaches its last byte. Both calls first drop entries older than
 * kKeepFor from the front.
 */
#include "app/response_handoff.h"

#include "app/random_token.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace nodara::host {

std::string ResponseHandoff::hold(std::string bytes, Clock::time_point now) {
  // A shared pointer lets a Piece that was already handed out keep its bytes after the entry is
  // erased or evicted.
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  std::string id = random_token();
  std::lock_guard lock(mutex_);
  forget_old(now);
  held_bytes_ += owned->size();
  held_.push_back({id, std::move(owned), now});
  // The size check keeps the newest body even when it alone exceeds the cap, so a 300 MiB body is
  // still held until the next hold.
  while (held_bytes_ > kMaxHeldBytes && held_.size() > 1) {
    held_bytes_ -= held_.front().bytes->size();
    held_.pop_front();
  }
  return origin_ + std::string(kPathPrefix) + id;
}

namespace {

std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, trailing characters, a sign or an overflowing number all give null, so "12a" is
  // refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// [first, last] of a body of `size` bytes from "bytes=FIRST-LAST" or "bytes=FIRST-"; the last
// byte is clamped to the body's end. Suffix ranges and lists are not asked for by the page.
std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view range, std::size_t size) {
  // With size 10, an empty range gives (0,9), "bytes=5-100" gives (5,9) and "bytes=10-" gives
  // null. An empty body with no range gives (0,0).
  if (range.empty()) return size == 0 ? std::make_pair(std::size_t{0}, std::size_t{0}) : std::make_pair(std::size_t{0}, size - 1);
  if (!range.starts_with("bytes=")) return std::nullopt;
  range.remove_prefix(6);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = parse_count(range.substr(0, dash));
  auto last = dash + 1 == range.size() ? std::optional(size - 1) : parse_count(range.substr(dash + 1));
  if (!first || !last || *first > *last || *first >= size) return std::nullopt;
  return std::make_pair(*first, std::min(*last, size - 1));
}

}  // namespace

std::optional<ResponseHandoff::Piece> ResponseHandoff::read(std::string_view path, std::string_view range,
                                                            Clock::time_point now) {
  if (!path.starts_with(kPathPrefix)) return std::nullopt;
  const std::string_view id = path.substr(kPathPrefix.size());
  std::lock_guard lock(mutex_);
  forget_old(now);
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; });
  if (it == held_.end()) return std::nullopt;
  const std::size_t size = it->bytes->size();
  auto stretch = byte_range(range, size);
  if (!stretch) return std::nullopt;
  // An empty body gets length 0, so offset plus length equals its size and it is forgotten on the
  // first read.
  Piece piece{it->bytes, stretch->first, size == 0 ? 0 : stretch->second - stretch->first + 1};
  // Only a piece that ends at the last byte forgets the body; "bytes=0-99" of a 200-byte body
  // keeps it for the next piece.
  if (piece.offset + piece.length == size) {
    held_bytes_ -= size;
    held_.erase(it);
  }
  return piece;
}

std::size_t ResponseHandoff::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

void ResponseHandoff::forget_old(Clock::time_point now) {
  // Entries are appended with increasing times, so the scan can stop at the first one that is
  // still young.
  while (!held_.empty() && now - held_.front().since > kKeepFor) {
    held_bytes_ -= held_.front().bytes->size();
    held_.pop_front();
  }
}

}  // namespace nodara::host
