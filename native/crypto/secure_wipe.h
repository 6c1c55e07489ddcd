#pragma once
#include <string>

namespace nodara::crypto {

// Overwrites the text in a way the optimiser keeps.
inline void secure_wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

}  // namespace nodara::crypto
