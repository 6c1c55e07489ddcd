#pragma once
// One open server-sent-events connection. It takes over the socket after the
// HTTP request was accepted and lives until the client leaves or the server stops.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "events/hub.hpp"

namespace nodara::svc {

class SseSession final : public StreamSink, public std::enable_shared_from_this<SseSession> {
public:
  using Socket = boost::asio::ip::tcp::socket;  // its executor is the connection's strand
  // Loads the events to replay after a resume; runs on the worker pool and
  // calls done(events) from there.
  using BacklogLoader = std::function<void(std::function<void(std::vector<Event>)> done)>;

  SseSession(Socket socket, Hub& hub) : socket_(std::move(socket)), hub_(hub) {}
  ~SseSession() override;

  // Subscribes and sends the response head. Answers false when the user has too
  // many streams (the caller answers 429 instead).
  bool subscribe(const std::optional<std::string>& userId, int maxPerUser);
  // resumeAfter: the client's Last-Event-ID (-1 when none); older events are never sent.
  void start(std::string head, std::int64_t resumeAfter, BacklogLoader backlog);

  Socket::executor_type executor() { return socket_.get_executor(); }
  // Keeps something alive as long as the stream (its client's connection and stream places).
  void hold(std::shared_ptr<void> resource) {
    if (resource) holds_.push_back(std::move(resource));
  }
  // Writes a complete HTTP answer instead of a stream, then closes (runs on the strand).
  void sendAndClose(std::string text);

  void deliver(std::int64_t id, std::shared_ptr<const std::string> frame) override;
  void close() override;

private:
  void enqueue(std::shared_ptr<const std::string> frame);
  void flush();
  // On the strand: marks the stream closed and closes the socket.
  void closeNow();
  void watchForClose();
  void finishReplay(std::vector<Event> events);
  // Sends the live events that arrived before the head or during a replay.
  void releaseHeld();

  static constexpr std::size_t kMaxQueued = 1024;  // a client this far behind resumes later

  Socket socket_;
  Hub& hub_;
  std::uint64_t subId_ = 0;
  bool started_ = false;  // the response head is queued: events may follow it
  bool replaying_ = false;
  bool writing_ = false;
  bool closed_ = false;
  bool closeAfterWrite_ = false;
  std::vector<std::pair<std::int64_t, std::shared_ptr<const std::string>>> held_;
  std::int64_t resumeAfter_ = -1;
  // Ids just replayed: their live copy may still arrive (notifications are
  // asynchronous); forgotten at the next keep-alive.
  std::vector<std::int64_t> replayed_;
  std::vector<std::shared_ptr<const std::string>> pending_, inflight_;
  char readByte_ = 0;
  std::vector<std::shared_ptr<void>> holds_;
};

}  // namespace nodara::svc
