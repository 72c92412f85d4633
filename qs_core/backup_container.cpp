/*
 * Writes and reads a password-encrypted backup: a plain header, then length-prefixed encrypted
 * chunks, on a file descriptor that neither class closes. Both sides derive the key from the
 * password and the salt and cost in the header, and carry one cipher state from chunk to chunk, so
 * chunks must be read in the order they were written. The first chunk also authenticates the
 * header. The writer's caller marks the last chunk as final; the reader's caller takes chunks
 * until that one and then calls expectEnd.
 */
#include "qs_core/backup_container.h"

#include "qs_core/file_util.h"

#include <cstring>

namespace norvale::qs_core::backup {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'N', 'V', 'B', 'A', 'C', 'K', 'U', 'P'};
constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kStreamHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// The library's sizes are part of the file layout, 68 bytes of header in all; a different size
// would shift the fields, so the build stops instead.
static_assert(kSaltBytes == 16 && kStreamHeaderBytes == 24 &&
              kHeaderBytes == 8 + 2 + 2 + 8 + 8 + kSaltBytes + kStreamHeaderBytes);
// The largest encrypted chunk a reader takes: a data piece with its type byte and some slack for
// the records, plus the authentication tag.
constexpr std::uint32_t kMaxChunkBytes =
    kDataPieceBytes + 4096 + crypto_secretstream_xchacha20poly1305_ABYTES;

// Offsets in the plain header.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kAlgorithmAt = 10;
constexpr std::size_t kOpsAt = 12;
constexpr std::size_t kMemAt = 20;
constexpr std::size_t kSaltAt = 28;
// At 28 + 16 = 44, which leaves the last 24 bytes of the header for the stream.
constexpr std::size_t kStreamAt = kSaltAt + kSaltBytes;

// Lowest byte first whatever the host's byte order: 0x0102 in two bytes is stored as 02 01.
void putLe(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t getLe(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Widened before the shift, because a promoted int is too narrow for shifts up to 56.
        value |= std::uint64_t(at[i]) << (8 * i);
    }
    return value;
}

// The key for a password and salt at a cost; a wiped key of its own.
class Key {
public:
    Key(const std::string& password, const std::uint8_t* salt, std::uint64_t ops, std::uint64_t mem)
    {
        // sodium_init may be called repeatedly: it returns 1 when already initialised, so only a
        // negative result is a failure.
        if (sodium_init() < 0 ||
            crypto_pwhash(m_bytes.data(), m_bytes.size(), password.data(), password.size(), salt, ops,
                          static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) != 0) {
            throw ContainerError(ContainerError::Kind::io, "备份密钥无法生成（内存不足）");
        }
    }
    ~Key() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    const std::uint8_t* data() const { return m_bytes.data(); }

private:
    std::array<std::uint8_t, crypto_secretstream_xchacha20poly1305_KEYBYTES> m_bytes{};
};

ContainerError corrupt()
{
    return ContainerError(ContainerError::Kind::corrupt, "备份文件已损坏或不完整，请换一个备份或重新导出");
}

// The message names damage too, since a first chunk that fails to decrypt cannot tell a wrong
// password from altered bytes.
ContainerError wrongPassword()
{
    return ContainerError(ContainerError::Kind::wrongPassword, "备份密码错误或备份文件已损坏");
}

} // namespace

ContainerWriter::ContainerWriter(int fd, const std::string& password, data_care_settings::KdfCost cost)
    : m_fd(fd)
{
    std::memcpy(m_header.data(), kMagic.data(), kMagic.size());
    putLe(m_header.data() + kVersionAt, kFormatVersion, 2);
    putLe(m_header.data() + kAlgorithmAt, crypto_pwhash_ALG_ARGON2ID13, 2);
    putLe(m_header.data() + kOpsAt, cost.opsLimit, 8);
    putLe(m_header.data() + kMemAt, cost.memLimit, 8);
    if (sodium_init() < 0) {
        throw ContainerError(ContainerError::Kind::io, "加密组件无法初始化");
    }
    // A fresh salt gives each backup a key of its own, even under the same password.
    randombytes_buf(m_header.data() + kSaltAt, kSaltBytes);
    const Key key(password, m_header.data() + kSaltAt, cost.opsLimit, cost.memLimit);
    // Fills in the stream part of the header, so it has to run before the header is written and
    // before put authenticates it.
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, m_header.data() + kStreamAt, key.data());
    if (!files::writeAll(m_fd, m_header)) {
        throw ContainerError(ContainerError::Kind::io, "备份文件写入失败，请检查磁盘空间后重试");
    }
    m_written = m_header.size();
}

// Wipes the cipher state and the last plain chunk. It writes nothing: a backup whose caller never
// put a final chunk stays incomplete to the reader.
ContainerWriter::~ContainerWriter()
{
    sodium_memzero(&m_state, sizeof m_state);
    if (!m_plain.empty()) {
        sodium_memzero(m_plain.data(), m_plain.size());
    }
}

// The type byte is encrypted together with the payload; only the length stays readable. A payload
// of 100 bytes becomes 101 plain, 118 encrypted and 122 in the file. Payloads must stay within
// kDataPieceBytes + 4095, or the reader refuses the chunk by its length.
void ContainerWriter::put(ChunkType type, std::span<const std::uint8_t> payload, bool final)
{
    m_plain.resize(1 + payload.size());
    m_plain[0] = static_cast<std::uint8_t>(type);
    if (!payload.empty()) {
        std::memcpy(m_plain.data() + 1, payload.data(), payload.size());
    }
    m_cipher.resize(4 + m_plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES);
    unsigned long long cipherLength = 0;
    crypto_secretstream_xchacha20poly1305_push(&m_state, m_cipher.data() + 4, &cipherLength, m_plain.data(),
                                               m_plain.size(), m_first ? m_header.data() : nullptr,
                                               m_first ? m_header.size() : 0,
                                               final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                     : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    m_first = false;
    // Goes into the four bytes kept free in front, and counts the encrypted bytes without itself.
    putLe(m_cipher.data(), cipherLength, 4);
    if (!files::writeAll(m_fd, std::span(m_cipher.data(), 4 + cipherLength))) {
        throw ContainerError(ContainerError::Kind::io, "备份文件写入失败，请检查磁盘空间后重试");
    }
    m_written += 4 + cipherLength;
}

// Checks the header before the costly key derivation, and uses the cost stored in the file, so
// backups made at another cost still open. A wrong password is not noticed here but at the first
// call of next.
ContainerReader::ContainerReader(int fd, const std::string& password) : m_fd(fd)
{
    const long got = files::readSome(m_fd, m_header);
    if (got < 0) {
        throw ContainerError(ContainerError::Kind::io, "无法读取备份文件");
    }
    if (got != static_cast<long>(m_header.size()) ||
        std::memcmp(m_header.data(), kMagic.data(), kMagic.size()) != 0 ||
        getLe(m_header.data() + kVersionAt, 2) != kFormatVersion ||
        getLe(m_header.data() + kAlgorithmAt, 2) != crypto_pwhash_ALG_ARGON2ID13) {
        throw corrupt();
    }
    // A cost out of these bounds is no backup of ours, and must not make the reader allocate at will.
    const std::uint64_t ops = getLe(m_header.data() + kOpsAt, 8);
    const std::uint64_t mem = getLe(m_header.data() + kMemAt, 8);
    if (ops < crypto_pwhash_argon2id_OPSLIMIT_MIN || ops > crypto_pwhash_argon2id_OPSLIMIT_MODERATE ||
        mem < crypto_pwhash_argon2id_MEMLIMIT_MIN || mem > crypto_pwhash_argon2id_MEMLIMIT_MODERATE) {
        throw corrupt();
    }
    const Key key(password, m_header.data() + kSaltAt, ops, mem);
    if (crypto_secretstream_xchacha20poly1305_init_pull(&m_state, m_header.data() + kStreamAt, key.data()) !=
        0) {
        throw corrupt();
    }
}

ContainerReader::~ContainerReader()
{
    sodium_memzero(&m_state, sizeof m_state);
}

// Returns the next chunk decrypted and throws on anything else; after the final chunk a further
// call throws as well.
Chunk ContainerReader::next()
{
    if (m_finished) {
        throw corrupt();
    }
    std::array<std::uint8_t, 4> prefix{};
    const long got = files::readSome(m_fd, prefix);
    if (got < 0) {
        throw ContainerError(ContainerError::Kind::io, "无法读取备份文件");
    }
    if (got != 4) {
        throw corrupt(); // cut, or no final chunk
    }
    const auto length = static_cast<std::uint32_t>(getLe(prefix.data(), 4));
    // There must be room for at least the type byte beyond the cipher's own overhead, and the
    // upper bound is checked before the buffer is sized from this unauthenticated number.
    if (length <= crypto_secretstream_xchacha20poly1305_ABYTES || length > kMaxChunkBytes) {
        throw corrupt();
    }
    m_cipher.resize(length);
    const long body = files::readSome(m_fd, m_cipher);
    if (body < 0) {
        throw ContainerError(ContainerError::Kind::io, "无法读取备份文件");
    }
    if (body != static_cast<long>(length)) {
        throw corrupt();
    }
    std::vector<std::uint8_t> plain(length - crypto_secretstream_xchacha20poly1305_ABYTES);
    unsigned long long plainLength = 0;
    unsigned char tag = 0;
    // Kept in a local, as both the additional data and the choice of error below depend on it
    // after the member is cleared.
    const bool first = m_first;
    m_first = false;
    if (crypto_secretstream_xchacha20poly1305_pull(
            &m_state, plain.data(), &plainLength, &tag, m_cipher.data(), m_cipher.size(),
            first ? m_header.data() : nullptr, first ? m_header.size() : 0) != 0) {
        // Once the first chunk has decrypted, the password is proven, so a later failure means
        // damage.
        throw first ? wrongPassword() : corrupt();
    }
    if (plainLength < 1 || plain[0] < static_cast<std::uint8_t>(ChunkType::preview) ||
        plain[0] > static_cast<std::uint8_t>(ChunkType::end)) {
        throw corrupt();
    }
    Chunk chunk;
    chunk.type = static_cast<ChunkType>(plain[0]);
    // Taken from the authenticated stream tag, not from the chunk type.
    chunk.final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    chunk.payload.assign(plain.begin() + 1, plain.begin() + static_cast<std::ptrdiff_t>(plainLength));
    sodium_memzero(plain.data(), plain.size());
    m_finished = chunk.final;
    return chunk;
}

// Asks for one more byte: only a clean end of file, 0 bytes, passes, while trailing data or a read
// error counts as corrupt.
void ContainerReader::expectEnd()
{
    std::array<std::uint8_t, 1> extra{};
    if (!m_finished || files::readSome(m_fd, extra) != 0) {
        throw corrupt();
    }
}

} // namespace norvale::qs_core::backup
