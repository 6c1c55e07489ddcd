/*
 * Writes an HTTP head and then event frames to one socket; deliver and close post onto the
 * socket's strand, so session state is touched only there. On a resume the backlog loader replays
 * stored events while live ones are held, then releaseHeld sends the held ones that are newer than
 * the resume point and were not replayed. Frames gather in pending_ and go out in batches through
 * one async_write at a time; too long a queue closes the connection. Every async handler keeps a
 * shared_ptr to the session, so it lives until the socket closes and its handlers finish.
 */
#include "events/sse_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>

namespace nodara::svc {

namespace net = boost::asio;

SseSession::~SseSession() {
  // A refused subscription, or one already ended by sendAndClose, has subId_ 0 and needs no
  // unsubscribe.
  if (subId_) hub_.unsubscribe(subId_);
}

bool SseSession::subscribe(const std::optional<std::string>& userId, int maxPerUser) {
  // The hub keeps only a weak pointer, so it never keeps the session alive; weak_from_this needs
  // the session to be owned by a shared_ptr already.
  subId_ = hub_.subscribe(userId, weak_from_this(), maxPerUser);
  return subId_ != 0;
}

void SseSession::start(std::string head, std::int64_t resumeAfter, BacklogLoader backlog) {
  // Runs on the socket's strand.
  resumeAfter_ = resumeAfter;
  enqueue(std::make_shared<const std::string>(std::move(head)));
  started_ = true;
  // Reading starts now so a client that leaves during the replay is noticed.
  watchForClose();
  // With no backlog, live events held before the head go out at once.
  if (!backlog) return releaseHeld();
  replaying_ = true;
  backlog([self = shared_from_this()](std::vector<Event> events) {
    // The loader answers from the worker pool; posting back to the strand keeps the session's
    // state on one thread.
    net::post(self->socket_.get_executor(),
              [self, events = std::move(events)]() mutable { self->finishReplay(std::move(events)); });
  });
}

void SseSession::finishReplay(std::vector<Event> events) {
  for (const auto& e : events) {
    replayed_.push_back(e.id);
    enqueue(std::make_shared<const std::string>(Hub::frame(e)));
  }
  // Sorted for the binary searches in releaseHeld and deliver.
  std::sort(replayed_.begin(), replayed_.end());
  replaying_ = false;
  releaseHeld();
}

void SseSession::releaseHeld() {
  // Live events that arrived meanwhile follow, minus the ones just replayed.
  for (auto& [id, frame] : held_)
    if (id > resumeAfter_ && !std::binary_search(replayed_.begin(), replayed_.end(), id)) enqueue(std::move(frame));
  held_.clear();
  held_.shrink_to_fit();
}

void SseSession::sendAndClose(std::string text) {
  // Unsubscribing first keeps event frames from following the answer; closeAfterWrite_ makes the
  // write handler close the socket once the queue is empty.
  hub_.unsubscribe(subId_);
  subId_ = 0;
  closeAfterWrite_ = true;
  enqueue(std::make_shared<const std::string>(std::move(text)));
}

void SseSession::deliver(std::int64_t id, std::shared_ptr<const std::string> frame) {
  net::post(socket_.get_executor(), [self = shared_from_this(), id, frame = std::move(frame)]() mutable {
    if (self->closed_) return;
    if (id == 0 && !self->started_) return;  // a keep-alive before the head: nothing to keep alive yet
    // The list is cleared only when no replay is running, since releaseHeld still needs it.
    if (id == 0 && !self->replaying_) {
      self->replayed_.clear();
      self->replayed_.shrink_to_fit();
    }
    // Example: a client resuming after 40 gets no live copy of 38, nor of 41 if the replay already
    // sent it.
    if (id != 0 && (id <= self->resumeAfter_ ||
                    std::binary_search(self->replayed_.begin(), self->replayed_.end(), id))) {
      return;  // the client has it already
    }
    // Nothing may precede the response head; during a replay live events wait their turn.
    if ((self->replaying_ || !self->started_) && id != 0) {
      // Held frames keep their id so releaseHeld can filter them.
      self->held_.emplace_back(id, std::move(frame));
    } else {
      self->enqueue(std::move(frame));
    }
  });
}

void SseSession::close() {
  net::post(socket_.get_executor(), [self = shared_from_this()] {
    if (!self->closed_) self->closeNow();
  });
}

void SseSession::closeNow() {
  closed_ = true;
  boost::system::error_code ignored;
  // Errors are ignored: the peer may have closed the socket already.
  socket_.shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void SseSession::enqueue(std::shared_ptr<const std::string> frame) {
  if (closed_) return;
  // The limit counts frames waiting in pending_; frames already being written are not counted.
  if (pending_.size() >= kMaxQueued) {
    // Dropping events silently would lose them; closing makes the client resume.
    closeNow();
    return;
  }
  pending_.push_back(std::move(frame));
  flush();
}

void SseSession::flush() {
  if (writing_ || pending_.empty() || closed_) return;
  writing_ = true;
  // Frames being written stay in inflight_ until the write completes, because the buffers point
  // into them; new frames gather in pending_ meanwhile. Example: three pending frames go out as
  // one async_write with three buffers.
  inflight_.swap(pending_);
  std::vector<net::const_buffer> bufs;
  bufs.reserve(inflight_.size());
  for (const auto& f : inflight_) bufs.emplace_back(f->data(), f->size());
  net::async_write(socket_, bufs, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
    self->writing_ = false;
    self->inflight_.clear();
    // Only a vector grown beyond 16 frames is shrunk, so a steady stream keeps its small buffer.
    if (self->inflight_.capacity() > 16) self->inflight_.shrink_to_fit();
    // A write error, or the finished answer of sendAndClose, closes the socket; otherwise frames
    // that arrived during the write go next.
    if (ec || (self->closeAfterWrite_ && self->pending_.empty())) return self->closeNow();
    self->flush();
  });
}

void SseSession::watchForClose() {
  // The client sends nothing more; a finished read means it went away.
  socket_.async_read_some(net::buffer(&readByte_, 1), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
    // Any read error, end of stream included, closes the session; a byte the client does send is
    // ignored and reading goes on.
    if (ec) return self->closeNow();
    self->watchForClose();
  });
}

}  // namespace nodara::svc
