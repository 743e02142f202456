// Common base of the media components (encoder, decoder, logger): the free
// "About" text, the component version and the read and write time-outs that
// bound every blocking library call.
//
// Owns nothing. Not thread-safe: set the time-outs from the thread that owns
// the component, while no operation of it runs.
#pragma once

#include <cstdint>
#include <string>

namespace qnb {

class TFFBaseComponent {
 public:
  TFFBaseComponent() = default;
  TFFBaseComponent(const TFFBaseComponent&) = delete;
  TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;
  virtual ~TFFBaseComponent() = default;

  std::string About;

  const std::string& Version() const { return version_; }

  // Milliseconds; a value of 0 or less switches the time-out off.
  std::int32_t ReadTimeout() const { return readTimeout_; }
  std::int32_t WriteTimeout() const { return writeTimeout_; }
  virtual void SetReadTimeout(std::int32_t value) { readTimeout_ = value; }
  virtual void SetWriteTimeout(std::int32_t value) { writeTimeout_ = value; }

 private:
  const std::string version_ = "5.9a";
  std::int32_t readTimeout_ = 30000;
  std::int32_t writeTimeout_ = 30000;
};

}  // namespace qnb
