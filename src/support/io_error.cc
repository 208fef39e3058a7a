#include "support/io_error.h"

#include <cstring>

namespace sorn {

namespace {

std::string os_message(int error_number) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return text;
}

}  // namespace

std::string IoError::text() const {
  switch (kind) {
    case Kind::kOs:
      return os_message(os_error) + " (os error " + std::to_string(os_error) + ")";
    case Kind::kUnexpectedEof:
      return message.empty() ? "unexpected end of file" : message;
    case Kind::kOutOfMemory:
      return message.empty() ? "out of memory" : message;
    case Kind::kInvalidInput:
    case Kind::kInvalidData:
      break;
  }
  return message;
}

}  // namespace sorn
