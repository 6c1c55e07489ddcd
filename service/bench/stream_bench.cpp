// Event-stream load: holds many idle clients on /api/updates/stream, reports the
// service's resident memory, then measures how long an announced event takes to
// reach every client. Loopback only; bounded rounds.
#include <boost/asio.hpp>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// One idle event-stream subscriber. It owns its socket and buffer and stays alive while an
// operation is pending, because every handler captures shared_from_this.
struct Client : std::enable_shared_from_this<Client> {
  explicit Client(net::io_context& ioc) : sock(ioc) {}
  tcp::socket sock;
  char buf[1024];
  std::string tail;  // the last bytes seen, enough to find a marker across reads
  bool ready = false;
  // marker is the text to wait for this round; seenAt stays at the zero time point until the
  // marker is first seen.
  std::string marker;
  Clock::time_point seenAt{};
  std::string request;

  // Connects, sends the GET request, then keeps reading. request is a member so its buffer lives
  // until the write finishes. A failed step silently drops the client, which then never counts as
  // connected.
  void start(const tcp::endpoint& ep, int* connected) {
    request = "GET /api/updates/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    sock.async_connect(ep, [self = shared_from_this(), connected](boost::system::error_code ec) {
      if (ec) return;
      net::async_write(self->sock, net::buffer(self->request), [self, connected](boost::system::error_code e, std::size_t) {
        if (!e) self->read(connected);
      });
    });
  }
  void read(int* connected) {
    sock.async_read_some(net::buffer(buf), [self = shared_from_this(), connected](boost::system::error_code ec, std::size_t n) {
      if (ec) return;
      self->tail.append(self->buf, n);
      // The first ": connected" marks the client ready and bumps the shared counter exactly once.
      if (!self->ready && self->tail.find(": connected") != std::string::npos) {
        self->ready = true;
        ++*connected;
      }
      // Only the first sighting of the marker is timed.
      if (!self->marker.empty() && self->seenAt == Clock::time_point{} &&
          self->tail.find(self->marker) != std::string::npos) {
        self->seenAt = Clock::now();
      }
      // Past 512 bytes the tail keeps its last 256, so a marker shorter than that is still found
      // when split across two reads.
      if (self->tail.size() > 512) self->tail.erase(0, self->tail.size() - 256);
      self->read(connected);
    });
  }
};

// Resident memory of the process in KiB from /proc/PID/status, or -1 when no VmRSS line is read,
// for example when the process is gone.
long rssKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Posts a release with the version as app and returns only the status line of the reply. Read
// errors, including the normal end of stream, are ignored.
std::string announce(unsigned short port, const std::string& token, const std::string& version) {
  net::io_context ioc;
  tcp::socket s(ioc);
  s.connect({net::ip::make_address("127.0.0.1"), port});
  std::string body = "{\"app\":\"" + version + "\"}";
  std::string req = "POST /api/admin/releases HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Authorization: Bearer " + token + "\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
  net::write(s, net::buffer(req));
  std::string out;
  boost::system::error_code ec;
  net::read(s, net::dynamic_buffer(out), ec);
  return out.substr(0, out.find("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: stream_bench PORT SERVICE_PID CLIENTS ROUNDS OWNER_TOKEN\n";
    return 2;
  }
  unsigned short port = static_cast<unsigned short>(std::stoi(argv[1]));
  int pid = std::stoi(argv[2]);
  int clients = std::stoi(argv[3]);
  int rounds = std::stoi(argv[4]);
  std::string token = argv[5];

  net::io_context ioc;
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), port);
  std::vector<std::shared_ptr<Client>> all;
  int connected = 0;
  long rssBefore = rssKiB(pid);
  // Connect in batches so the listen queue never overflows.
  for (int i = 0; i < clients; i += 500) {
    // Batches of 500: 1200 clients connect as 500, 500 and 200, and each batch waits up to 30 s
    // for its ready count.
    int batch = std::min(500, clients - i);
    int target = connected + batch;
    for (int j = 0; j < batch; ++j) {
      all.push_back(std::make_shared<Client>(ioc));
      all.back()->start(ep, &connected);
    }
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (connected < target && Clock::now() < deadline) ioc.run_for(std::chrono::milliseconds(20));
  }
  // Two more seconds of event handling before memory is sampled.
  auto settle = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < settle) ioc.run_for(std::chrono::milliseconds(50));
  long rss = rssKiB(pid);
  std::cout << "clients connected: " << connected << " of " << clients << "\n";
  std::cout << "service RSS: " << rss / 1024.0 << " MiB (" << rssBefore / 1024.0 << " MiB before the clients)\n";

  for (int r = 1; r <= rounds; ++r) {
    // The round number plus a clock count keeps each marker unique.
    std::string version = "bench-" + std::to_string(r) + "-" + std::to_string(Clock::now().time_since_epoch().count());
    for (auto& c : all) {
      c->marker = version;
      c->seenAt = {};
    }
    // Publish from another thread so this loop keeps reading while the request runs.
    auto t0 = Clock::now();
    // t0 is taken before the publisher starts, so each measured delay includes the POST itself.
    std::thread pub([&] { announce(port, token, version); });
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // Clients that never became ready are not waited for.
    auto allSeen = [&] {
      for (auto& c : all)
        if (c->ready && c->seenAt == Clock::time_point{}) return false;
      return true;
    };
    while (Clock::now() < deadline && !allSeen()) ioc.run_for(std::chrono::milliseconds(1));
    pub.join();
    std::vector<double> ms;
    int missing = 0;
    for (auto& c : all) {
      if (!c->ready) continue;
      // Ready clients still unseen at the 20 s deadline are reported as missing, not timed.
      if (c->seenAt == Clock::time_point{}) {
        ++missing;
        continue;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(c->seenAt - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // Nearest-rank percentile on the sorted delays: with 1000 delays, p99 reads index 990. The min
    // keeps the index within the vector.
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
    std::cout << "round " << r << ": event reached " << ms.size() << " clients (" << missing << " missing); p50 "
              << pct(0.50) << " ms, p99 " << pct(0.99) << " ms, max " << (ms.empty() ? 0 : ms.back()) << " ms\n";
  }
  return 0;
}
