// Salted password digests through libcrypt's yescrypt; libcrypt is opened at run time by its
// soname, as the program's other system libraries are.
#include "scene/movie_password.h"

#include <crypt.h>
#include <dlfcn.h>

#include <cstring>

#include "foundation/log.h"

namespace {
using CryptR = char* (*)(const char*, const char*, crypt_data*);
using CryptGensaltRn = char* (*)(const char*, unsigned long, const char*, int, char*, int);

struct Crypt {
  CryptR crypt_r;
  CryptGensaltRn gensalt;
};

const Crypt* libcrypt() {
  static const Crypt entries = [] {
    Crypt c{nullptr, nullptr};
    void* library = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      log_error("cannot open libcrypt.so.1");
      return c;
    }
    c.crypt_r = reinterpret_cast<CryptR>(dlsym(library, "crypt_r"));
    c.gensalt = reinterpret_cast<CryptGensaltRn>(dlsym(library, "crypt_gensalt_rn"));
    return c;
  }();
  return entries.crypt_r && entries.gensalt ? &entries : nullptr;
}

// "$Y", eight salt characters, "$", then the first 29 characters of the yescrypt hash.
constexpr char kMark[] = "$Y";
constexpr uint32_t kSaltChars = 8;
constexpr uint32_t kHashChars = kPasswordDigestBytes - 2 - kSaltChars - 1;
constexpr char kCost[] = "$y$j9T$";

bool crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The yescrypt hash characters of a password with a salt, into hash (kHashChars + 1 bytes).
bool hash_with_salt(const char* clear, const char* salt, char* hash) {
  char setting[sizeof kCost + kSaltChars];
  std::memcpy(setting, kCost, sizeof kCost - 1);
  std::memcpy(setting + sizeof kCost - 1, salt, kSaltChars);
  setting[sizeof kCost - 1 + kSaltChars] = 0;
  const Crypt* library = libcrypt();
  if (!library) return false;
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* result = library->crypt_r(clear, setting, &data);
  if (!result || result[0] == '*') return false;
  const char* dollar = std::strrchr(result, '$');
  if (!dollar || std::strlen(dollar + 1) < kHashChars) return false;
  std::memcpy(hash, dollar + 1, kHashChars);
  hash[kHashChars] = 0;
  std::memset(&data, 0, sizeof data);
  return true;
}
}  // namespace

bool password_is_digest(const char* stored) {
  if (!stored || std::strlen(stored) != kPasswordDigestBytes) return false;
  if (std::strncmp(stored, kMark, 2) != 0 || stored[2 + kSaltChars] != '$') return false;
  for (uint32_t i = 2; i < kPasswordDigestBytes; ++i) {
    if (i != 2 + kSaltChars && !crypt_char(stored[i])) return false;
  }
  return true;
}

Status password_digest(const char* clear, char* out) {
  char fresh[CRYPT_GENSALT_OUTPUT_SIZE];
  const Crypt* library = libcrypt();
  if (!library || !library->gensalt("$y$", 0, nullptr, 0, fresh, sizeof fresh)) {
    log_error("cannot make a password salt");
    return STATUS_FAILED;
  }
  // The generated setting is "$y$<cost>$<salt>": its first salt characters become ours.
  const char* salt = std::strrchr(fresh, '$');
  if (!salt || std::strlen(salt + 1) < kSaltChars) return STATUS_FAILED;
  char hash[kHashChars + 1];
  if (!hash_with_salt(clear ? clear : "", salt + 1, hash)) {
    log_error("cannot make a password digest");
    return STATUS_FAILED;
  }
  std::memcpy(out, kMark, 2);
  std::memcpy(out + 2, salt + 1, kSaltChars);
  out[2 + kSaltChars] = '$';
  std::memcpy(out + 3 + kSaltChars, hash, kHashChars + 1);
  return STATUS_OK;
}

bool password_matches(const char* stored, const char* clear) {
  if (!stored || !clear) return false;
  if (!password_is_digest(stored)) return std::strcmp(stored, clear) == 0;
  char hash[kHashChars + 1];
  if (!hash_with_salt(clear, stored + 2, hash)) return false;
  // Compares every byte, so the time taken tells nothing about where they differ.
  uint8_t difference = 0;
  for (uint32_t i = 0; i < kHashChars; ++i) difference |= uint8_t(hash[i] ^ stored[3 + kSaltChars + i]);
  return difference == 0;
}
