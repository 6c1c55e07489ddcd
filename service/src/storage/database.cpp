/*
 * Implements the connection pool that both engines share. acquire hands out an idle connection, or
 * opens a new one while fewer than poolSize_ exist, or else waits on cv_. release returns a
 * connection, or, when given null, frees its slot. withConnection pairs the two around a callback,
 * and query and transaction are built on it. answers uses its own probe connection under probeMu_
 * and never touches the pool.
 */
#include "storage/database.hpp"

#include <charconv>

namespace nodara::svc {

// A null or empty column reads as 0. Text that does not parse as a number reads as 1 only for "t"
// or "true", and as 0 otherwise.
std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cols.at(i);
  if (!v || v->empty()) return 0;
  std::int64_t out = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc()) {
    // PostgreSQL answers booleans as "t"/"f".
    if (*v == "t" || *v == "true") return 1;
    return 0;
  }
  return out;
}

std::unique_ptr<Connection> Database::acquire() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    if (opened_ < poolSize_) {
      // opened_ counts every connection in existence, idle or lent out. It is reserved before
      // unlocking, so threads racing while open() runs without the lock cannot exceed poolSize_.
      ++opened_;
      lock.unlock();
      try {
        return open();
      } catch (...) {
        lock.lock();
        // The reserved slot is handed back and one waiter is woken, so that waiter can try to open
        // a connection itself.
        --opened_;
        cv_.notify_one();
        throw;
      }
    }
    // The loop checks again after waking, because another thread may already have taken the idle
    // connection or the free slot.
    cv_.wait(lock);
  }
}

void Database::release(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mu_);
  if (c) {
    idle_.push_back(std::move(c));
  } else {
    --opened_;  // a broken connection is dropped; the next caller opens a fresh one
  }
  cv_.notify_one();
}

void Database::withConnection(const std::function<void(Connection&)>& fn) {
  auto c = acquire();
  try {
    fn(*c);
  } catch (const DbError&) {
    // The connection may be unusable after an engine error; keep it only if a
    // trivial statement still works.
    bool healthy = true;
    try {
      c->exec("SELECT 1");
    } catch (...) {
      healthy = false;
    }
    // A null argument makes release drop the connection and lower opened_.
    release(healthy ? std::move(c) : nullptr);
    throw;
  } catch (...) {
    release(std::move(c));
    throw;
  }
  release(std::move(c));
}

bool Database::answers() {
  std::lock_guard lock(probeMu_);
  try {
    if (!probe_) probe_ = open();
    probe_->exec(probeStatement());
    return true;
  } catch (const std::exception&) {
    probe_.reset();  // opened afresh next time
    return false;
  }
}

Result Database::query(std::string_view sql, const Params& params) {
  Result r;
  withConnection([&](Connection& c) { r = c.exec(sql, params); });
  return r;
}

void Database::transaction(const std::function<void(Connection&)>& fn) {
  withConnection([&](Connection& c) {
    c.begin();
    try {
      fn(c);
      c.commit();
    } catch (...) {
      // A failing rollback is ignored, so the caller sees the original exception.
      try {
        c.rollback();
      } catch (...) {
      }
      throw;
    }
  });
}

}  // namespace nodara::svc
