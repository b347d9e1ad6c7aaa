/*
 * Builds ZIP archives and helper programs for tests. write_zip frames each member by hand, writing
 * a local header followed by the data, collecting matching central-directory entries in a second
 * buffer, and appending that buffer and the end record at the close. encode picks the method
 * number and compressed bytes, obtaining them from libarchive filters through filter(), with
 * raw_deflate and the LZMA branch trimming the filters' own file headers. write_zip_libarchive
 * instead leaves the framing to libarchive and accepts only Stored and Deflate. Both write one
 * member per vector element, in the given order.
 */
#include "support/zip_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>

#include "support/fixtures.hpp"

namespace quorvane::testing {

namespace {

// A table-driven CRC built once on first use and then reused for every call. The empty string
// gives 0.
std::uint32_t crc32(std::string_view data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The register starts with all bits set and is inverted again on return.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data)
    crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Warnings pass; only results below ARCHIVE_WARN, the failed and fatal ones, throw with
// libarchive's message.
void check(archive* a, int r, const char* what) {
  if (r < ARCHIVE_WARN)
    throw std::runtime_error(std::string(what) + ": " + archive_error_string(a));
}

// libarchive's write callback: it appends each block to the string passed as `user` and reports
// the whole size as written.
la_ssize_t append_to_string(archive*, void* user, const void* buffer, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}

// `data` through one of libarchive's compression filters, as the filter's file format.
std::string filter(std::string_view data, int (*add_filter)(archive*)) {
  std::string out;
  archive* a = archive_write_new();
  // One raw entry makes the output the filter's stream alone, with no archive around it.
  check(a, archive_write_set_format_raw(a), "raw format");
  check(a, add_filter(a), "filter");
  // Without this, libarchive would pad the stream out to a full block.
  archive_write_set_bytes_in_last_block(a, 1);
  check(a, archive_write_open(a, &out, nullptr, append_to_string, nullptr), "open");
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "data");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
  check(a, archive_write_header(a, entry), "header");
  // An empty member writes no data; the header and the close alone produce the filter's output for
  // nothing.
  if (!data.empty() && archive_write_data(a, data.data(), data.size()) < 0)
    check(a, ARCHIVE_FATAL, "data");
  archive_entry_free(entry);
  check(a, archive_write_close(a), "close");
  archive_write_free(a);
  return out;
}

// Raw Deflate data: a gzip stream without its header and trailer.
std::string raw_deflate(std::string_view data) {
  const std::string gz = filter(data, archive_write_add_filter_gzip);
  // The fixed gzip header is 10 bytes, and the flag byte at index 3 says which optional fields
  // follow it, in the order handled below.
  std::size_t pos = 10;
  const unsigned char flags = static_cast<unsigned char>(gz[3]);
  if (flags & 0x04)
    pos += 2 + (static_cast<unsigned char>(gz[pos]) | static_cast<unsigned char>(gz[pos + 1]) << 8);
  if (flags & 0x08)
    pos = gz.find('\0', pos) + 1;
  if (flags & 0x10)
    pos = gz.find('\0', pos) + 1;
  // A 2-byte header CRC.
  if (flags & 0x02)
    pos += 2;
  // The last 8 bytes, a CRC and the size, are dropped: with no flags set, the result is the bytes
  // from offset 10 to size - 8.
  return gz.substr(pos, gz.size() - pos - 8);
}

// One member's method number, general-purpose flag bits and stored bytes, as write_zip puts them
// in both headers.
struct Encoded {
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::string data;
};

Encoded encode(const ZipMember& member) {
  switch (member.method) {
  case ZipMethod::stored:
    return {0, 0, member.data};
  case ZipMethod::deflate:
    return {8, 0, raw_deflate(member.data)};
  case ZipMethod::deflate64:
    // Deflate64 members reuse plain Deflate bytes; only the method number differs.
    return {9, 0, raw_deflate(member.data)};
  case ZipMethod::bzip2:
    return {12, 0, filter(member.data, archive_write_add_filter_bzip2)};
  case ZipMethod::lzma: {
    // The zip form: LZMA SDK version, the size of the properties, the five property bytes,
    // then the raw stream; the .lzma file has an 8-byte size between them. Flag bit 1 says
    // the stream ends with an end marker.
    const std::string alone = filter(member.data, archive_write_add_filter_lzma);
    std::string data("\x09\x14\x05\x00", 4);
    // The first 5 bytes of the .lzma stream are its properties; bytes 5 to 12 are the 8-byte size,
    // which substr(13) skips.
    data += alone.substr(0, 5);
    data += alone.substr(13);
    return {14, 0x02, data};
  }
  case ZipMethod::xz:
    return {95, 0, filter(member.data, archive_write_add_filter_xz)};
  case ZipMethod::zstd:
    return {93, 0, filter(member.data, archive_write_add_filter_zstd)};
  }
  // Reached only for a value outside the enumerators.
  throw std::logic_error("unknown zip method");
}

// Little-endian: put32(out, 0x04034b50) appends the bytes 50 4b 03 04.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

} // namespace

void write_zip_libarchive(const std::filesystem::path& path,
                          const std::vector<ZipMember>& members) {
  archive* a = archive_write_new();
  check(a, archive_write_set_format_zip(a), "zip format");
  check(a, archive_write_open_filename(a, path.c_str()), "open");
  for (const ZipMember& member : members) {
    // Checked before any entry is written for this member; an earlier member is already in the
    // archive when this throws.
    if (member.method != ZipMethod::stored && member.method != ZipMethod::deflate)
      throw std::logic_error("libarchive's zip writer writes Stored and Deflate only");
    // The compression is chosen per entry, before its header is written.
    check(a,
          member.method == ZipMethod::stored ? archive_write_zip_set_compression_store(a)
                                             : archive_write_zip_set_compression_deflate(a),
          "compression");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    // A trailing "/" marks a folder, as in write_zip.
    const bool folder = !member.name.empty() && member.name.back() == '/';
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    check(a, archive_write_header(a, entry), "header");
    // Empty data is skipped, as in filter().
    if (!member.data.empty() && archive_write_data(a, member.data.data(), member.data.size()) < 0)
      check(a, ARCHIVE_FATAL, "data");
    archive_entry_free(entry);
  }
  check(a, archive_write_close(a), "close");
  archive_write_free(a);
}

// No Zip64 fields are written, so each size and offset, and the member count, must fit the 32- and
// 16-bit fields the put calls truncate to.
void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  std::string out;
  std::string directory;
  for (const ZipMember& member : members) {
    const bool folder = !member.name.empty() && member.name.back() == '/';
    // A folder always gets method 0 and no data, whatever its member's method.
    Encoded encoded = folder ? Encoded{0, 0, ""} : encode(member);
    // The CRC is over the unpacked data, not the encoded bytes.
    std::uint32_t crc = crc32(member.data);
    if (member.bad_crc)
      crc ^= 0xA5A5A5A5u;
    if (member.encrypted)
      encoded.flags |= 0x01;
    // The version-needed field: 10 for stored members and 63 for every other method.
    const std::uint16_t needed = encoded.method == 0 ? 10 : 63;
    // The local header's offset, which the central directory entry records below.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, needed);
    put16(out, encoded.flags);
    put16(out, encoded.method);
    put16(out, 0);      // time
    put16(out, 0x5821); // date: 2024-01-01
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(encoded.data.size()));
    // declared_size replaces only the unpacked-size field; the compressed size always matches the
    // bytes written.
    const auto size = static_cast<std::uint32_t>(member.declared_size.value_or(member.data.size()));
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(member.name.size()));
    // Extra field length: none is written.
    put16(out, 0);
    out += member.name;
    out += encoded.data;

    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 63u); // made on Unix
    put16(directory, needed);
    put16(directory, encoded.flags);
    put16(directory, encoded.method);
    put16(directory, 0);
    put16(directory, 0x5821);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(encoded.data.size()));
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(member.name.size()));
    put16(directory, 0); // extra
    put16(directory, 0); // comment
    put16(directory, 0); // disk
    put16(directory, 0); // internal attributes
    // The upper 16 bits hold the Unix mode; for folders the low bits also carry the directory
    // attribute bit.
    put32(directory, folder ? ((040755u << 16) | 0x10u) : (0100644u << 16));
    put32(directory, offset);
    directory += member.name;
  }
  // The central directory starts right after the last member's data.
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  // Disk numbers: everything is on disk 0.
  put16(out, 0);
  put16(out, 0);
  // The entry count is written twice, once for this disk and once in total.
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  // Archive comment length: none.
  put16(out, 0);
  write_file(path, out);
}

std::string random_bytes(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run: random_bytes(4, 1) always returns the same 4
  // bytes.
  std::mt19937 engine(seed);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(engine() & 0xFF);
  return out;
}

std::string stand_in_program(int exit_code, const std::filesystem::path& marker) {
  std::string script = "#!/bin/sh\n";
  if (!marker.empty())
    script += "touch '" + marker.string() + "'\n";
  // Any first argument other than "-version" ends the script with status 2.
  script += "[ \"$1\" = \"-version\" ] || exit 2\n";
  script += "echo 'stand-in version 1'\n";
  script += "exit " + std::to_string(exit_code) + "\n";
  return script;
}

std::string hanging_program(const std::filesystem::path& pid_file) {
  // exec replaces the shell with sleep under the same process id, so the id written is the one
  // still running.
  return "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 3600\n";
}

} // namespace quorvane::testing
