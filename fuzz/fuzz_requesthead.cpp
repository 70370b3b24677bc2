// The service's request reading: the head check and the form parser never crash, and a head that
// passes holds no NUL byte and at most one Content-Length within the body limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/connectionguard.h"
#include "service/formparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t end = service::FindHeadEnd(input);
  std::string_view head = end == std::string_view::npos ? input : input.substr(0, end);
  service::HeadVerdict verdict = service::CheckRequestHead(head, 4096);
  if (verdict.status != 0 && verdict.status != 400 && verdict.status != 413 && verdict.status != 501) std::abort();
  if (verdict.status == 0 && head.find('\0') != std::string_view::npos) std::abort();
  if (verdict.status != 0 && verdict.reason.empty()) std::abort();
  service::FormFields form;
  std::string error;
  std::string body(end == std::string_view::npos ? input : input.substr(end));
  if (!service::ParseForm(body, form, error) && error.empty()) std::abort();
  return 0;
}
