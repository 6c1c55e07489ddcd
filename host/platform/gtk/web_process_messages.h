#pragma once
// Messages between the host and its helper inside the web view's page process
// (web_process_extension.cpp).

namespace nodara::host {

// Asks the page's process to give back its start-up memory; the reply carries the bytes given
// back as a uint64.
inline constexpr const char* kReleaseStartUpPages = "nodara.release-start-up-pages";

}  // namespace nodara::host
