#pragma once

// The backup container. A plain header, then one libsodium secretstream (XChaCha20-Poly1305) whose
// key is derived from the password with Argon2id:
//
//   header   "NVBACKUP", u16 format version (1), u16 algorithm (Argon2id 1.3), u64 ops limit,
//            u64 memory limit, 16-byte salt, 24-byte secretstream header        (68 bytes, LE)
//   chunks   u32 length, then that many encrypted bytes; each decrypts to one type byte and its
//            payload; the first one is also bound to the header bytes
//
// The chunks in order: the preview (the BackupPreview record in wire form), the database
// (u64 size) followed by its bytes in data chunks, then for each recording its header (meeting id
// text, u64 size, i64 creation time) followed by its bytes in data chunks, and last the end chunk
// (u64 meetings, u64 recordings) with the secretstream's final tag. Nothing may follow it.

#include "qs_core/data_care_settings.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvale::qs_core::backup {

inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderBytes = 68;
// The bytes of the database or of a recording one data chunk carries.
inline constexpr std::size_t kDataPieceBytes = 1 << 20;

enum class ChunkType : std::uint8_t { preview = 1, database = 2, data = 3, recording = 4, end = 5 };

// A container that cannot be used, with a message for people.
class ContainerError : public std::runtime_error {
public:
    enum class Kind { corrupt, wrongPassword, io };
    ContainerError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct Chunk {
    ChunkType type = ChunkType::end;
    std::vector<std::uint8_t> payload;
    bool final = false;
};

class ContainerWriter {
public:
    // Derives the key from the password with a new salt and writes the plain header to `fd`.
    ContainerWriter(int fd, const std::string& password, data_care_settings::KdfCost cost);
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Encrypts and writes one chunk; `final` marks the last one. Throws ContainerError(io).
    void put(ChunkType type, std::span<const std::uint8_t> payload, bool final = false);
    std::uint64_t bytesWritten() const { return m_written; }

private:
    int m_fd;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::array<std::uint8_t, kHeaderBytes> m_header{};
    bool m_first = true;
    std::vector<std::uint8_t> m_plain;
    std::vector<std::uint8_t> m_cipher;
    std::uint64_t m_written = 0;
};

class ContainerReader {
public:
    // Reads the plain header and derives the key. Throws ContainerError: corrupt for a file that is
    // too short, not a backup, of another version or with a cost out of bounds; io when unreadable.
    ContainerReader(int fd, const std::string& password);
    ~ContainerReader();
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    // The next chunk. Throws ContainerError: wrongPassword when the first one does not open,
    // corrupt when a later one does not, when the file is cut or when the final chunk is missing.
    Chunk next();
    // After the final chunk: throws ContainerError(corrupt) when anything follows it.
    void expectEnd();

private:
    int m_fd;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::array<std::uint8_t, kHeaderBytes> m_header{};
    bool m_first = true;
    bool m_finished = false;
    std::vector<std::uint8_t> m_cipher;
};

} // namespace norvale::qs_core::backup
