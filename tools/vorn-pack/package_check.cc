#include "package_check.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/crypto.h"
#include "platform/printable_text.h"

namespace vorn_pack {

namespace {

struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// What libzip says of its error `code`.
std::string libzipText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// WinZip AES data: salt, password verifier, the encrypted data, the code.
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kHeaderLength = kSaltLength + 2;
constexpr std::size_t kCodeLength = 10;

// The stored data of an AE-2 entry, which holds no CRC, checked as libzip
// 1.7.3 cannot: it checks a CRC there all the same (a stored entry's even
// when read as stored). Read as stored, without decryption (for a stored
// entry libzip then fails its CRC check of the ciphertext, once every byte
// is read), the password's verifier and the authentication code are checked
// here; a deflated entry is read again decrypted by libzip, which checks the
// code too, and inflated here, to its listed size. "" when it reads clean.
std::string checkEntryWithoutCrc(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                                 const std::string& password, std::vector<char>& buffer) {
  const std::string name = vorn_platform::quoted(stat.name == nullptr ? "" : stat.name);
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  std::string head, tail;  // the first kHeaderLength bytes, the last kCodeLength seen
  std::unique_ptr<vorn_platform::HmacSha1> hmac;
  std::uint64_t total = 0;
  zip_int64_t got;
  std::string problem;
  while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
    std::size_t at = 0;
    const auto count = static_cast<std::size_t>(got);
    total += count;
    while (head.size() < kHeaderLength && at < count) head += buffer[at++];
    if (head.size() == kHeaderLength && !hmac) {
      unsigned char keys[2 * 32 + 2];
      const vorn_platform::Pbkdf2HmacSha1 derivation(password);
      if (!derivation.derive(reinterpret_cast<const unsigned char*>(head.data()), kSaltLength, 1000, keys,
                             sizeof keys))
        problem = name + ": the system's cryptography failed";
      else if (std::memcmp(keys + 64, head.data() + kSaltLength, 2) != 0)
        problem = name + ": " + libzipText(ZIP_ER_WRONGPASSWD);
      hmac.reset(new vorn_platform::HmacSha1(keys + 32, 32));
      if (!problem.empty()) break;
    }
    // Everything but the last kCodeLength bytes goes through the HMAC.
    tail.append(buffer.data() + at, count - at);
    if (tail.size() > kCodeLength) {
      hmac->update(reinterpret_cast<const unsigned char*>(tail.data()), tail.size() - kCodeLength);
      tail.erase(0, tail.size() - kCodeLength);
    }
  }
  const bool allRead = total == stat.comp_size;
  if (problem.empty() && got < 0 && !(allRead && stat.comp_method == ZIP_CM_STORE))
    problem = name + ": " + zip_file_strerror(file);
  zip_fclose(file);
  if (!problem.empty()) return problem;
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  if (!allRead || !hmac || tail.size() != kCodeLength || !hmac->finish(digest) ||
      std::memcmp(digest, tail.data(), kCodeLength) != 0)
    return name + ": the authentication code does not match the data";
  if (stat.comp_method == ZIP_CM_STORE) {
    if (stat.comp_size - kHeaderLength - kCodeLength != stat.size)
      return name + ": " + std::to_string(stat.comp_size - kHeaderLength - kCodeLength) + " bytes stored, " +
             std::to_string(stat.size) + " listed";
    return "";
  }
  file = zip_fopen_index_encrypted(archive, index, ZIP_FL_COMPRESSED, password.c_str());
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    zip_fclose(file);
    return name + ": out of memory";
  }
  std::vector<unsigned char> out(1 << 16);
  std::uint64_t inflated = 0;
  int result = Z_OK;
  while (result == Z_OK && (got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
    stream.next_in = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_in = static_cast<uInt>(got);
    while (result == Z_OK && stream.avail_in > 0) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      result = inflate(&stream, Z_NO_FLUSH);
      inflated += out.size() - stream.avail_out;
    }
  }
  while (result == Z_OK) {  // what inflate still holds
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    inflated += out.size() - stream.avail_out;
    if (stream.avail_out == out.size()) break;
  }
  inflateEnd(&stream);
  if (got < 0) problem = name + ": " + zip_file_strerror(file);
  zip_fclose(file);
  if (!problem.empty()) return problem;
  if (result != Z_STREAM_END) return name + ": its deflate stream is damaged";
  if (inflated != stat.size)
    return name + ": " + std::to_string(inflated) + " bytes read, " + std::to_string(stat.size) + " listed";
  return "";
}

// Reads one entry to its end; "" when it reads clean.
std::string readEntry(zip_t* archive, zip_uint64_t index, const std::string& password,
                      std::vector<char>& buffer) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0)
    return "entry " + std::to_string(index) + ": " + zip_strerror(archive);
  const std::string name = vorn_platform::quoted(stat.name == nullptr ? "" : stat.name);
  const bool encrypted =
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
  if (encrypted && password.empty()) return name + ": encrypted, and no password was given";
  // AE-2 entries of 20 bytes or more store a CRC of 0, which libzip 1.7.3
  // takes for the data's.
  const bool aes = stat.encryption_method == ZIP_EM_AES_128 || stat.encryption_method == ZIP_EM_AES_192 ||
                   stat.encryption_method == ZIP_EM_AES_256;
  if (encrypted && aes && stat.size >= 20 && (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0)
    return checkEntryWithoutCrc(archive, index, stat, password, buffer);
  zip_file_t* file = encrypted ? zip_fopen_index_encrypted(archive, index, 0, password.c_str())
                               : zip_fopen_index(archive, index, 0);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  std::uint64_t total = 0;
  zip_int64_t got;
  while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) total += static_cast<std::uint64_t>(got);
  std::string problem;
  if (got < 0) problem = name + ": " + zip_file_strerror(file);
  if (zip_fclose(file) != 0 && problem.empty()) problem = name + ": " + zip_strerror(archive);
  if (problem.empty() && (stat.valid & ZIP_STAT_SIZE) != 0 && total != stat.size)
    problem = name + ": " + std::to_string(total) + " bytes read, " + std::to_string(stat.size) + " listed";
  return problem;
}

}  // namespace

CheckResult checkPackage(const std::string& path, const std::string& password) {
  CheckResult result;
  int code = 0;
  std::unique_ptr<zip_t, Discard> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    result.problem = std::string("it does not open: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return result;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    result.problem = readEntry(archive.get(), static_cast<zip_uint64_t>(i), password, buffer);
    if (!result.problem.empty()) return result;
    ++result.entries;
  }
  result.passed = true;
  return result;
}

}  // namespace vorn_pack
