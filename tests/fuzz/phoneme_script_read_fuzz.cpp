// Fuzzes the phoneme script reader: any bytes are either refused with an error text or compiled
// into a form within kCompiledScriptMax bytes that walks as entries and ends in its end byte;
// the answer does not depend on where the file's read blocks split it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "windows/camera/sound/phoneme_script.h"

namespace {

struct Result {
  Status status;
  std::vector<uint8_t> form;
  uint32_t line;
};

Result scan(const uint8_t* data, size_t size, size_t block) {
  std::vector<uint8_t> out(kCompiledScriptMax + 16, 0xEE);
  PhonemeScriptScanner scanner;
  phoneme_script_scan_begin(&scanner, out.data());
  Status status = STATUS_OK;
  for (size_t at = 0; at < size && status == STATUS_OK; at += block) {
    status = phoneme_script_scan(&scanner, data + at, std::min(block, size - at));
  }
  if (status == STATUS_OK) status = phoneme_script_scan_end(&scanner);
  if (scanner.used > kCompiledScriptMax) std::abort();
  for (size_t i = kCompiledScriptMax; i < out.size(); ++i)
    if (out[i] != 0xEE) std::abort();
  if ((status == STATUS_OK) != (scanner.error == nullptr)) std::abort();
  out.resize(status == STATUS_OK ? scanner.used : 0);
  return {status, out, scanner.line};
}

// Walks a compiled form: entries of 0x02, texts, 0x00; then 0x01 as its last byte.
void check_form(const std::vector<uint8_t>& form) {
  size_t i = 0;
  while (i < form.size() && form[i] == 0x02) {
    ++i;
    const void* end = std::memchr(&form[i], 0, form.size() - i);
    if (!end) std::abort();
    i = size_t(static_cast<const uint8_t*>(end) - form.data()) + 1;
    bool labels = false;
    while (i < form.size() && form[i]) {
      const void* label_end = std::memchr(&form[i], 0, form.size() - i);
      if (!label_end) std::abort();
      i = size_t(static_cast<const uint8_t*>(label_end) - form.data()) + 1;
      labels = true;
    }
    if (!labels || i >= form.size()) std::abort();
    ++i;
  }
  if (i + 1 != form.size() || form[i] != 0x01) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = size_t(data[0] % 64) + 1;
  const Result whole = scan(data + 1, size - 1, kScriptReadBlock);
  const Result split = scan(data + 1, size - 1, block);
  if (whole.status != split.status || whole.form != split.form || whole.line != split.line)
    std::abort();
  if (whole.status == STATUS_OK) check_form(whole.form);
  return 0;
}
