/*
 * Gives the numbered native functions compile-time descriptors, so that a binding passes one
 * constant instead of a loose id, name and flag. The CoreBindings methods hand such a constant to
 * call or openStream as the first argument, ahead of the handle. The entries follow CoreFunctionId
 * in rising id order. Nothing makes the compiler compare an entry's id with its name, so a new
 * function needs an enumerator, an entry that spells both alike, and a new kCoreBuildDigest.
 */
#pragma once

// The numbered native functions as the bindings call them: id, name (for error texts) and whether
// an error reply can be decoded.

#include "core/bridge/core_interface.h"

namespace norvale::core {

// An aggregate: the braces of an entry fill the fields in declaration order, and a missing third
// value takes the default. So login becomes id 1, name "login", hasErrorRecord true. Reordering
// the fields or adding one in the middle would affect every entry below.
struct CoreFunction {
    // The number agreed with the core. A wrong enumerator still compiles and would address another
    // function with this one's arguments.
    CoreFunctionId id;
    // Not owned. The entries point at string literals, which live as long as the program, so
    // descriptors can be copied freely; a pointer into a temporary string would dangle.
    const char* name;
    // False for the functions whose error reply cannot be decoded (27, 29, 56, 100).
    bool hasErrorRecord = true;
};

namespace core_functions {
// inline gives the program one shared object per descriptor, however many source files include
// this header; constexpr alone would give each its own copy.
inline constexpr CoreFunction login{CoreFunctionId::login, "login"};
inline constexpr CoreFunction sendSms{CoreFunctionId::sendSms, "sendSms"};
inline constexpr CoreFunction exportBackup{CoreFunctionId::exportBackup, "exportBackup"};
inline constexpr CoreFunction restoreBackup{CoreFunctionId::restoreBackup, "restoreBackup"};
inline constexpr CoreFunction previewBackup{CoreFunctionId::previewBackup, "previewBackup"};
inline constexpr CoreFunction historyHotwords{CoreFunctionId::historyHotwords, "historyHotwords"};
// Ids have gaps, so an id cannot be worked out from an entry's position: this is the seventh
// entry, but its id is 9.
inline constexpr CoreFunction chatHistoryLoad{CoreFunctionId::chatHistoryLoad, "chatHistoryLoad"};
inline constexpr CoreFunction createQaTopic{CoreFunctionId::createQaTopic, "createQaTopic"};
inline constexpr CoreFunction deleteQaTopic{CoreFunctionId::deleteQaTopic, "deleteQaTopic"};
inline constexpr CoreFunction renameQaTopic{CoreFunctionId::renameQaTopic, "renameQaTopic"};
inline constexpr CoreFunction listQaTopics{CoreFunctionId::listQaTopics, "listQaTopics"};
inline constexpr CoreFunction checkUpdate{CoreFunctionId::checkUpdate, "checkUpdate"};
inline constexpr CoreFunction cleanupOtherOrphans{CoreFunctionId::cleanupOtherOrphans, "cleanupOtherOrphans"};
inline constexpr CoreFunction clearAuth{CoreFunctionId::clearAuth, "clearAuth"};
// Reads the switch; the entry that writes it, setCloudFeaturesEnabled, stands far below because
// its id is 82, not 18.
inline constexpr CoreFunction cloudFeaturesEnabled{CoreFunctionId::cloudFeaturesEnabled,
                                                   "cloudFeaturesEnabled"};
inline constexpr CoreFunction configGet{CoreFunctionId::configGet, "configGet"};
inline constexpr CoreFunction configSet{CoreFunctionId::configSet, "configSet"};
inline constexpr CoreFunction createPhrases{CoreFunctionId::createPhrases, "createPhrases"};
inline constexpr CoreFunction deleteAccount{CoreFunctionId::deleteAccount, "deleteAccount"};
inline constexpr CoreFunction deleteMeeting{CoreFunctionId::deleteMeeting, "deleteMeeting"};
inline constexpr CoreFunction deleteMaterial{CoreFunctionId::deleteMaterial, "deleteMaterial"};
inline constexpr CoreFunction deletePreMeetingMaterials{CoreFunctionId::deletePreMeetingMaterials,
                                                        "deletePreMeetingMaterials"};
inline constexpr CoreFunction deleteRecording{CoreFunctionId::deleteRecording, "deleteRecording"};
// The explicit false matters: an error reply to id 27 has no record to decode into an ApiError and
// counts as a CoreReplyError instead. Leaving the flag out would silently turn it into true.
inline constexpr CoreFunction deleteRecordingsBefore{CoreFunctionId::deleteRecordingsBefore,
                                                     "deleteRecordingsBefore", false};
inline constexpr CoreFunction exportRecording{CoreFunctionId::exportRecording, "exportRecording"};
// Id 29 also lacks an error record, so code that handles only ApiError would miss an error reply
// to it.
inline constexpr CoreFunction generateMeetingId{CoreFunctionId::generateMeetingId, "generateMeetingId",
                                                false};
inline constexpr CoreFunction getFinalSegments{CoreFunctionId::getFinalSegments, "getFinalSegments"};
inline constexpr CoreFunction getKeySegments{CoreFunctionId::getKeySegments, "getKeySegments"};
inline constexpr CoreFunction getNetworkGaps{CoreFunctionId::getNetworkGaps, "getNetworkGaps"};
inline constexpr CoreFunction getSpeakers{CoreFunctionId::getSpeakers, "getSpeakers"};
inline constexpr CoreFunction getWorkBackground{CoreFunctionId::getWorkBackground, "getWorkBackground"};
inline constexpr CoreFunction grantSensitiveConsent{CoreFunctionId::grantSensitiveConsent,
                                                    "grantSensitiveConsent"};
inline constexpr CoreFunction hasNote{CoreFunctionId::hasNote, "hasNote"};
inline constexpr CoreFunction hotwordExtract{CoreFunctionId::hotwordExtract, "hotwordExtract"};
inline constexpr CoreFunction addHotword{CoreFunctionId::addHotword, "addHotword"};
inline constexpr CoreFunction importAudioUpload{CoreFunctionId::importAudioUpload, "importAudioUpload"};
inline constexpr CoreFunction init{CoreFunctionId::init, "init"};
inline constexpr CoreFunction insertPreMeetingMaterials{CoreFunctionId::insertPreMeetingMaterials,
                                                        "insertPreMeetingMaterials"};
inline constexpr CoreFunction isDriverAlive{CoreFunctionId::isDriverAlive, "isDriverAlive"};
inline constexpr CoreFunction isNoteGenerating{CoreFunctionId::isNoteGenerating, "isNoteGenerating"};
inline constexpr CoreFunction listMeetings{CoreFunctionId::listMeetings, "listMeetings"};
inline constexpr CoreFunction listOpenActionItems{CoreFunctionId::listOpenActionItems, "listOpenActionItems"};
inline constexpr CoreFunction listMaterials{CoreFunctionId::listMaterials, "listMaterials"};
// Unlike the list functions just above (ids 53 to 55), this one has no error record; an entry
// copied from a neighbour would lose the false.
inline constexpr CoreFunction listRecordings{CoreFunctionId::listRecordings, "listRecordings", false};
inline constexpr CoreFunction loadPersistedAuth{CoreFunctionId::loadPersistedAuth, "loadPersistedAuth"};
inline constexpr CoreFunction markAborted{CoreFunctionId::markAborted, "markAborted"};
inline constexpr CoreFunction markPhrasesDone{CoreFunctionId::markPhrasesDone, "markPhrasesDone"};
inline constexpr CoreFunction materialInfo{CoreFunctionId::materialInfo, "materialInfo"};
inline constexpr CoreFunction endFast{CoreFunctionId::endFast, "endFast"};
inline constexpr CoreFunction pause{CoreFunctionId::pause, "pause"};
inline constexpr CoreFunction renameMeeting{CoreFunctionId::renameMeeting, "renameMeeting"};
inline constexpr CoreFunction resume{CoreFunctionId::resume, "resume"};
inline constexpr CoreFunction meetingSaveDraft{CoreFunctionId::meetingSaveDraft, "meetingSaveDraft"};
inline constexpr CoreFunction meetingStart{CoreFunctionId::meetingStart, "meetingStart"};
inline constexpr CoreFunction exportNote{CoreFunctionId::exportNote, "exportNote"};
inline constexpr CoreFunction saveNote{CoreFunctionId::saveNote, "saveNote"};
// The descriptor does not say whether a function streams. The binding decides that by using
// openStream rather than call, and must also pass kEventSink.
inline constexpr CoreFunction authStateStream{CoreFunctionId::authStateStream, "authStateStream"};
inline constexpr CoreFunction meetingStateStream{CoreFunctionId::meetingStateStream, "meetingStateStream"};
inline constexpr CoreFunction transcriptStream{CoreFunctionId::transcriptStream, "transcriptStream"};
inline constexpr CoreFunction proxyConfigGet{CoreFunctionId::proxyConfigGet, "proxyConfigGet"};
inline constexpr CoreFunction proxySave{CoreFunctionId::proxySave, "proxySave"};
inline constexpr CoreFunction proxyProbe{CoreFunctionId::proxyProbe, "proxyProbe"};
// Also opened as a stream by its binding, although its name does not show it as the names of ids
// 71 to 73 do.
inline constexpr CoreFunction ragAsk{CoreFunctionId::ragAsk, "ragAsk"};
inline constexpr CoreFunction reconnectNow{CoreFunctionId::reconnectNow, "reconnectNow"};
inline constexpr CoreFunction regenerateNote{CoreFunctionId::regenerateNote, "regenerateNote"};
inline constexpr CoreFunction sensitiveConsentVersion{CoreFunctionId::sensitiveConsentVersion,
                                                      "sensitiveConsentVersion"};
inline constexpr CoreFunction setCloudFeaturesEnabled{CoreFunctionId::setCloudFeaturesEnabled,
                                                      "setCloudFeaturesEnabled"};
inline constexpr CoreFunction setMicMuted{CoreFunctionId::setMicMuted, "setMicMuted"};
inline constexpr CoreFunction setSegmentKeyed{CoreFunctionId::setSegmentKeyed, "setSegmentKeyed"};
// Differs from statsEnabled, id 89, only by the prefix; mixing up the two enumerators would
// compile and turn a write into a read.
inline constexpr CoreFunction setStatsEnabled{CoreFunctionId::setStatsEnabled, "setStatsEnabled"};
inline constexpr CoreFunction setWorkBackground{CoreFunctionId::setWorkBackground, "setWorkBackground"};
inline constexpr CoreFunction shareNote{CoreFunctionId::shareNote, "shareNote"};
inline constexpr CoreFunction labelSpeaker{CoreFunctionId::labelSpeaker, "labelSpeaker"};
inline constexpr CoreFunction statsEnabled{CoreFunctionId::statsEnabled, "statsEnabled"};
inline constexpr CoreFunction uploadFeedback{CoreFunctionId::uploadFeedback, "uploadFeedback"};
inline constexpr CoreFunction telemetryFlush{CoreFunctionId::telemetryFlush, "telemetryFlush"};
inline constexpr CoreFunction telemetryTrack{CoreFunctionId::telemetryTrack, "telemetryTrack"};
inline constexpr CoreFunction resetAnonId{CoreFunctionId::resetAnonId, "resetAnonId"};
inline constexpr CoreFunction telemetryInit{CoreFunctionId::telemetryInit, "telemetryInit"};
// Not a variant of exportNote, id 69: its binding sends only the meeting id, with no format.
inline constexpr CoreFunction exportTranscript{CoreFunctionId::exportTranscript, "exportTranscript"};
inline constexpr CoreFunction replaceAll{CoreFunctionId::replaceAll, "replaceAll"};
// Ids 96 to 98 are the transcript edits; the bindings list them in another order, which has no
// effect because only the id counts.
inline constexpr CoreFunction undoTranscriptEdit{CoreFunctionId::undoTranscriptEdit, "undoTranscriptEdit"};
inline constexpr CoreFunction updateSegment{CoreFunctionId::updateSegment, "updateSegment"};
// The last id, with 99 left unused before it, and the fourth entry without an error record, after
// 27, 29 and 56. A change to this set must also reach the list beside hasErrorRecord.
inline constexpr CoreFunction hardExit{CoreFunctionId::hardExit, "hardExit", false};
} // namespace core_functions

} // namespace norvale::core
