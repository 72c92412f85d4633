/*
 * Writes a meeting's audio into a WAV file whose length follows the meeting's clock. Opening
 * either repairs and continues the stored file or creates one with an empty header and a row.
 * After that, each call to extendTo turns the clock into a sample count and fills the gap with a
 * repeating tone or with zeros. Two counters carry the state: one for samples in the file, one for
 * samples the clock has passed; they part when a write fails and meet again at the next success.
 * Header and stored size lag behind until a checkpoint.
 */
#include "qs_core/meeting_recording.h"

#include "qs_core/core_log.h"
#include "qs_core/data_care_settings.h"
#include "qs_core/recording_store.h"
#include "qs_core/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <numbers>

namespace norvale::qs_core {

namespace {

constexpr double kToneAmplitude = 0.3 * 32767;

// Shared by all recordings in the process; only growTo and writeTone look at it, so header writes
// still go through.
std::atomic<bool> g_refuseWrites{false};

std::uint64_t byteOffset(std::uint64_t sample)
{
    return wav::kHeaderBytes + sample * wav::kBytesPerSample;
}

} // namespace

std::unique_ptr<MeetingRecording> MeetingRecording::open(Storage& storage, const std::string& meetingId,
                                                         std::int64_t offsetMs, std::int64_t createdAt)
{
    RecordingStore recordings(storage);
    if (!files::makePrivateFolder(recordings.folder())) {
        CoreLog::instance().warn("recording: the recordings folder cannot be made");
        return nullptr;
    }
    // Go on with the meeting's file when it has a sound one.
    if (const auto row = recordings.find(meetingId)) {
        if (const auto path = recordings.fileOf(*row)) {
            files::UniqueFd fd(::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
            if (fd) {
                // Repair comes first, so that the header read next matches the file's real length.
                // If either fails, a new file is started below.
                const auto length = wav::repair(fd.get());
                const auto info = wav::readHeader(fd.get());
                if (length && info) {
                    const std::uint64_t samples = (*length - wav::kHeaderBytes) / wav::kBytesPerSample;
                    recordings.setSize(meetingId, *length);
                    // The file's own rate is kept even if the setting has changed since, because
                    // one WAV file has a single rate.
                    return std::unique_ptr<MeetingRecording>(new MeetingRecording(
                        storage, meetingId, std::move(fd), info->sampleRate, samples, offsetMs));
                }
            }
        }
        // Its file is gone or damaged: what is left of it stays where it is, a new one starts.
    }
    const std::uint32_t rate = data_care_settings::recordingSampleRate();
    const std::string name = RecordingStore::newFileName();
    const auto path = recordings.folder() / name;
    // O_EXCL makes the open fail rather than reuse a file of that name, and O_NOFOLLOW refuses a
    // symbolic link; 0600 limits access to the owner.
    files::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    const auto head = wav::header(rate, 0);
    if (!fd || !files::writeAll(fd.get(), head)) {
        CoreLog::instance().warn("recording: a recording file cannot be made");
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return nullptr;
    }
    // Stored only once the header is written, so no row names a file without one.
    recordings.put(RecordingRow{meetingId, name, wav::kHeaderBytes, createdAt});
    return std::unique_ptr<MeetingRecording>(
        new MeetingRecording(storage, meetingId, std::move(fd), rate, 0, offsetMs));
}

MeetingRecording::MeetingRecording(Storage& storage, std::string meetingId, files::UniqueFd fd,
                                   std::uint32_t rate, std::uint64_t samples, std::int64_t offsetMs)
    : m_storage(storage), m_meetingId(std::move(meetingId)), m_fd(std::move(fd)), m_rate(rate),
      m_samples(samples), m_heard(samples), m_baseSamples(samples), m_baseOffset(offsetMs)
{
    // One second holds a whole number of periods, so it repeats without a seam.
    const std::uint32_t frequency = std::max<std::uint32_t>(1, std::min<std::uint32_t>(440, rate / 4));
    // At 16000 Hz the tone is 440 Hz; at 1000 Hz the quarter-rate limit makes it 250.
    m_tone.resize(std::size_t{rate} * wav::kBytesPerSample);
    for (std::uint32_t i = 0; i < rate; ++i) {
        const auto sample = static_cast<std::int16_t>(
            std::lround(kToneAmplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
        m_tone[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
        m_tone[2 * i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
}

MeetingRecording::~MeetingRecording()
{
    checkpoint();
    if (m_fd) {
        ::fdatasync(m_fd.get());
    }
}

void MeetingRecording::refuseWrites(bool refuse)
{
    g_refuseWrites = refuse;
}

void MeetingRecording::fail(const char* what)
{
    // The meeting goes on; what was written stays, and the next stretch tries again.
    if (!m_failed) {
        CoreLog::instance().warn(std::string("recording: ") + what +
                                 "; audio is not stored until a write succeeds");
    }
    m_failed = true;
}

void MeetingRecording::extendTo(std::int64_t offsetMs, bool voiced)
{
    if (offsetMs <= m_baseOffset) {
        return;
    }
    // Counted from the fixed base, not from the last call, so rounding does not add up. With a
    // base of 32000 samples at 2000 ms and 16000 Hz, an offset of 2500 ms gives 32000 + 500 *
    // 16000 / 1000 = 40000.
    const std::uint64_t target =
        m_baseSamples + static_cast<std::uint64_t>(offsetMs - m_baseOffset) * m_rate / 1000;
    if (target <= m_heard) {
        return;
    }
    const std::uint64_t from = m_heard;
    // Moved on before writing, so a failed stretch still takes up its time and later audio does
    // not slide forward.
    m_heard = target;
    // What could not be written before is silence up to this stretch.
    if (m_samples < from && !growTo(from)) {
        fail("the file cannot grow");
        return;
    }
    if (voiced) {
        if (!writeTone(from, target)) {
            fail("the samples cannot be written");
            return;
        }
    } else if (!growTo(target)) {
        fail("the file cannot grow");
        return;
    }
    if (m_failed) {
        CoreLog::instance().info("recording: the samples are written again");
        m_failed = false;
    }
    m_samples = target;
}

bool MeetingRecording::growTo(std::uint64_t samples)
{
    // Silence: the file grows by zeros without writing them.
    if (g_refuseWrites) {
        errno = ENOSPC;
        return false;
    }
    return ::ftruncate(m_fd.get(), static_cast<off_t>(byteOffset(samples))) == 0;
}

bool MeetingRecording::writeTone(std::uint64_t from, std::uint64_t to)
{
    if (g_refuseWrites) {
        errno = ENOSPC;
        return false;
    }
    while (from < to) {
        // The position within the second picks the place in the tone, so separate calls join
        // without a jump. At 16000 Hz, 40000 to 56000 is written as two blocks of 8000 samples,
        // the first from the tone's middle.
        const std::uint64_t inBlock = from % m_rate;
        const std::uint64_t count = std::min<std::uint64_t>(to - from, m_rate - inBlock);
        const std::size_t bytes = static_cast<std::size_t>(count * wav::kBytesPerSample);
        const ssize_t written = ::pwrite(m_fd.get(), m_tone.data() + inBlock * wav::kBytesPerSample, bytes,
                                         static_cast<off_t>(byteOffset(from)));
        if (written != static_cast<ssize_t>(bytes)) {
            return false;
        }
        from += count;
    }
    return true;
}

void MeetingRecording::checkpoint()
{
    if (!m_fd) {
        return;
    }
    // Uses the samples in the file, not those heard, so the header does not count audio that
    // failed to be written. A failed header write does not stop the size from being stored.
    const auto head = wav::header(m_rate, m_samples * wav::kBytesPerSample);
    if (::pwrite(m_fd.get(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
        CoreLog::instance().warn("recording: the header cannot be written");
    }
    try {
        RecordingStore(m_storage).setSize(m_meetingId, byteOffset(m_samples));
    } catch (const StorageError&) {
        CoreLog::instance().warn("recording: the size cannot be stored");
    }
}

} // namespace norvale::qs_core
