#include "processor/received_marker.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "common/ordered_work.h"
#include "common/stored_message.h"
#include "host/fatal_error.h"
#include "host/usable_cpus.h"
#include "processor/reply_writer.h"

namespace kobu {

namespace {

// Many marks are set this many at a time, on at most this many threads.
constexpr std::size_t kMarksPerPiece = 64;
constexpr std::size_t kMostMarkThreads = 8;

}  // namespace

ReceivedMarker::ReceivedMarker(FileSystem& files, std::vector<TakenMessage> taken)
    : files_(files), taken_(std::move(taken)) {
  std::sort(taken_.begin(), taken_.end(),
            [](const TakenMessage& a, const TakenMessage& b) { return a.number < b.number; });
  complete_.resize(taken_.size());
  done_.resize(taken_.size());
  for (std::size_t i = 0; i < taken_.size(); ++i) complete_[i] = !taken_[i].has_records;
}

const TakenMessage* ReceivedMarker::Find(int number) const {
  auto found = std::lower_bound(
      taken_.begin(), taken_.end(), number,
      [](const TakenMessage& message, int wanted) { return message.number < wanted; });
  return found != taken_.end() && found->number == number ? &*found : nullptr;
}

bool ReceivedMarker::all_done() const {
  return std::all_of(done_.begin(), done_.end(), [](bool done) { return done; });
}

void ReceivedMarker::RecordStarts(int message_number) {
  if (message_number == current_message_) return;
  if (const TakenMessage* found = current_message_ != 0 ? Find(current_message_) : nullptr) {
    complete_[static_cast<std::size_t>(found - taken_.data())] = true;
  }
  current_message_ = message_number;
}

bool ReceivedMarker::Mark(const TakenMessage& message) {
  std::optional<MessageFile> file;
  try {
    // Never through a symbolic link or other file that took its place; the
    // scan opened it as a regular file.
    file = MessageFile::OpenToTake(files_, message.file, true);
  } catch (const FatalError& error) {
    if (error.number() != kErrorBadFileName) throw;
  }
  // A file gone since the scan, or cut short (no message now), is passed by.
  std::optional<MessageHeaderBytes> header_bytes;
  if (file) header_bytes = ReadMessageHeaderBytes(*file);
  if (!header_bytes) return false;
  MarkReceived(*file, *header_bytes);
  file->Close();
  return true;
}

void ReceivedMarker::MarkCompleted() {
  std::vector<std::size_t> due;  // indexes into taken_, ascending
  for (std::size_t i = 0; i < taken_.size(); ++i) {
    if (complete_[i] && !done_[i]) due.push_back(i);
  }
  if (due.empty()) return;
  std::vector<char> marked(due.size(), 0);
  // Many marks are set a piece at a time on several threads where the file
  // system allows it, and noted in the order of the numbers; few, or through
  // a file system used from one thread, on this one.
  const std::size_t pieces = (due.size() + kMarksPerPiece - 1) / kMarksPerPiece;
  const std::size_t threads = pieces > 1 && files_.UsableFromThreads()
                                  ? std::min({UsableCpuCount(), kMostMarkThreads, pieces})
                                  : 0;
  const auto end_of = [&](std::size_t piece) {
    return std::min(due.size(), (piece + 1) * kMarksPerPiece);
  };
  OrderedWork markers(threads > 1 ? threads : 0);
  markers.Run(
      pieces, threads + 2,
      [&](std::size_t piece) {
        for (std::size_t k = piece * kMarksPerPiece; k < end_of(piece); ++k) {
          marked[k] = Mark(taken_[due[k]]);
        }
      },
      [&](std::size_t piece) {
        for (std::size_t k = piece * kMarksPerPiece; k < end_of(piece); ++k) {
          if (marked[k]) marked_.push_back(taken_[due[k]].number);
          done_[due[k]] = true;
        }
      });
  // A mark lost in a power cut would repeat more than one batch.
  if (std::find(marked.begin(), marked.end(), 1) != marked.end()) {
    files_.SyncFileSystem(taken_.front().file.parent_path());
  }
}

void ReceivedMarker::Finish() {
  RecordStarts(0);
  MarkCompleted();
}

AnswerBatches::AnswerBatches(ReplyWriter& writer, ReceivedMarker* marker, Clock& clock)
    : writer_(writer),
      marker_(marker),
      clock_(clock),
      batch_start_(clock.SteadySeconds()),
      uncaught_at_start_(std::uncaught_exceptions()) {}

AnswerBatches::~AnswerBatches() {
  if (finished_ || std::uncaught_exceptions() <= uncaught_at_start_) return;
  // The loop ends by a failure: keep what is complete, so that the next run
  // does not send it again. A second failure here changes nothing of the
  // first one, which the handler reports.
  try {
    Checkpoint();
  } catch (...) {
  }
}

void AnswerBatches::RecordStarts(int message_number) {
  if (marker_ != nullptr) marker_->RecordStarts(message_number);
  if (clock_.SteadySeconds() - batch_start_ < kBatchSeconds) return;
  Checkpoint();
  batch_start_ = clock_.SteadySeconds();
}

void AnswerBatches::Finish() {
  if (marker_ != nullptr) marker_->RecordStarts(0);
  Checkpoint();
  finished_ = true;
}

void AnswerBatches::Stop() {
  Checkpoint();
  finished_ = true;
}

void AnswerBatches::Checkpoint() {
  if (sync_failed_) return;
  try {
    writer_.SyncReplies();
  } catch (...) {
    sync_failed_ = true;
    throw;
  }
  if (marker_ != nullptr) marker_->MarkCompleted();
}

}  // namespace kobu
