#pragma once

// What the app's bindings and the native core agree on: the build digest, the symbol names of the
// native entries and the numbered functions. Plain C++ without Qt; the stand-in core includes it too.

#include <cstdint>

namespace norvale::core {

// Both sides are built from this one interface description. Change the value whenever a function,
// its arguments, its result or a record's fields change, so that a core and bindings from different
// descriptions refuse each other at start.
inline constexpr std::int32_t kCoreBuildDigest = 0x4E56'0103;

// Symbol names of the native entries.
namespace core_symbols {
inline constexpr const char* dispatch = "qs_core_dispatch";
inline constexpr const char* buildDigest = "qs_core_build_digest";
inline constexpr const char* bufferAlloc = "qs_core_buffer_alloc";
inline constexpr const char* bufferResize = "qs_core_buffer_resize";
inline constexpr const char* registerPost = "qs_core_register_post";
inline constexpr const char* initHostApi = "qs_core_init_host_api";
inline constexpr const char* shutdownCallback = "qs_core_shutdown_callback";
inline constexpr const char* handleIncrement = "qs_core_api_increment";
inline constexpr const char* handleDecrement = "qs_core_api_decrement";
} // namespace core_symbols

// The first byte of every reply and stream message.
enum class ReplyAction : std::uint8_t { success = 0, error = 1, endOfStream = 2, panic = 3 };

// The numbered native functions (ids 1 to 100, with gaps).
enum class CoreFunctionId : std::int32_t {
    login = 1,
    sendSms = 2,
    exportBackup = 3,
    restoreBackup = 4,
    previewBackup = 5,
    historyHotwords = 6,
    chatHistoryLoad = 9,
    createQaTopic = 10,
    deleteQaTopic = 11,
    renameQaTopic = 12,
    listQaTopics = 13,
    checkUpdate = 14,
    cleanupOtherOrphans = 15,
    clearAuth = 16,
    cloudFeaturesEnabled = 17,
    configGet = 18,
    configSet = 19,
    createPhrases = 21,
    deleteAccount = 22,
    deleteMeeting = 23,
    deleteMaterial = 24,
    deletePreMeetingMaterials = 25,
    deleteRecording = 26,
    deleteRecordingsBefore = 27,
    exportRecording = 28,
    generateMeetingId = 29,
    getFinalSegments = 31,
    getKeySegments = 32,
    getNetworkGaps = 36,
    getSpeakers = 40,
    getWorkBackground = 41,
    grantSensitiveConsent = 42,
    hasNote = 43,
    hotwordExtract = 44,
    addHotword = 45,
    importAudioUpload = 46,
    init = 47,
    insertPreMeetingMaterials = 48,
    isDriverAlive = 50,
    isNoteGenerating = 52,
    listMeetings = 53,
    listOpenActionItems = 54,
    listMaterials = 55,
    listRecordings = 56,
    loadPersistedAuth = 58,
    markAborted = 59,
    markPhrasesDone = 60,
    materialInfo = 61,
    endFast = 63,
    pause = 64,
    renameMeeting = 65,
    resume = 66,
    meetingSaveDraft = 67,
    meetingStart = 68,
    exportNote = 69,
    saveNote = 70,
    authStateStream = 71,
    meetingStateStream = 72,
    transcriptStream = 73,
    proxyConfigGet = 74,
    proxySave = 75,
    proxyProbe = 76,
    ragAsk = 77,
    reconnectNow = 78,
    regenerateNote = 79,
    sensitiveConsentVersion = 81,
    setCloudFeaturesEnabled = 82,
    setMicMuted = 83,
    setSegmentKeyed = 84,
    setStatsEnabled = 85,
    setWorkBackground = 86,
    shareNote = 87,
    labelSpeaker = 88,
    statsEnabled = 89,
    uploadFeedback = 90,
    telemetryFlush = 91,
    telemetryTrack = 92,
    resetAnonId = 93,
    telemetryInit = 94,
    exportTranscript = 95,
    replaceAll = 96,
    undoTranscriptEdit = 97,
    updateSegment = 98,
    hardExit = 100,
};

} // namespace norvale::core
