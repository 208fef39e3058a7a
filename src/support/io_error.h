#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sorn {

// The error value of file reading: an operating-system error number, a message, or a kind alone.
struct IoError {
  enum class Kind {
    kOs,             // `os_error` holds the errno value
    kInvalidInput,   // `message` says what is wrong with the input
    kInvalidData,    // `message` says what is wrong with the data read
    kUnexpectedEof,  // the data ended early
    kOutOfMemory,    // no buffer could be had
  };
  Kind kind = Kind::kOs;
  int os_error = 0;
  std::string message;

  static IoError from_errno(int error_number) { return {Kind::kOs, error_number, {}}; }
  static IoError invalid_input(std::string text) {
    return {Kind::kInvalidInput, 0, std::move(text)};
  }
  static IoError invalid_data(std::string text) { return {Kind::kInvalidData, 0, std::move(text)}; }
  static IoError unexpected_eof() { return {Kind::kUnexpectedEof, 0, {}}; }
  static IoError out_of_memory() { return {Kind::kOutOfMemory, 0, {}}; }

  // The text shown to users: "{strerror} (os error {n})", the message, or the kind's description.
  std::string text() const;
};

// A value or an IoError.
template <typename T>
class [[nodiscard]] IoResult {
 public:
  IoResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  IoResult(IoError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  IoError& error() { return std::get<1>(state_); }
  const IoError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, IoError> state_;
};

}  // namespace sorn
