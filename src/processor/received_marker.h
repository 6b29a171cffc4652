// Setting the Received bit of the messages a run has taken, so that no
// request taken is ever lost.
//
// The scan reads every new message to the robot and queues its requests,
// but does not mark it. A message is marked only when every record of it
// has been answered (or passed over by the limits) and its replies are on
// disk: the answering loop tells the marker where each record starts, and
// after every batch of replies (about a second of answering), and at the
// end, the replies are made durable and only then are the complete
// messages marked. So a run that is
// killed, loses power or fails part-way leaves the rest of its messages
// unmarked, and the next run takes and answers them again: at most the
// replies of one batch are sent twice, none is lost.
//
// The work file is sorted so that the records of a message stand together,
// messages in ascending number: a message is complete when the next record
// belongs to another one, or when the records end. A message that yielded
// no record is complete from the start.
#ifndef KOBU_PROCESSOR_RECEIVED_MARKER_H_
#define KOBU_PROCESSOR_RECEIVED_MARKER_H_

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/clock.h"
#include "host/file_system.h"

namespace kobu {

class ReplyWriter;

// A message the scan has taken: new, addressed to the robot here.
struct TakenMessage {
  int number = 0;              // `MessageNumber`
  std::filesystem::path file;  // the file under the name it was listed
  bool has_records = false;    // it yielded at least one work-file record
  // The hash of its header and body as taken (processor/answer_journal.h):
  // the journal's lines of this message belong to this content only.
  std::uint64_t fingerprint = 0;
};

class ReceivedMarker {
 public:
  ReceivedMarker(FileSystem& files, std::vector<TakenMessage> taken);

  // For every record of the sorted work file, as it is read and before
  // anything is done with it (also for a record that is passed over).
  void RecordStarts(int message_number);

  // Sets the bit of every message complete so far and not yet marked, then
  // syncs those marks. The caller has made the replies of those messages
  // durable first. Each message file is changed in the attribute's low byte
  // only; a file gone since the scan is passed by.
  void MarkCompleted();

  // After the last record: the message in progress is complete too; marks
  // every complete message.
  void Finish();

  // The numbers of the messages marked so far, in the order marked.
  const std::vector<int>& marked() const { return marked_; }
  // The message taken under `number`, or nothing.
  const TakenMessage* Find(int number) const;
  // True when every message taken has been marked (or was gone).
  bool all_done() const;

 private:
  // Sets the bit of one message; false for a file gone or cut short since
  // the scan. Called on any thread.
  bool Mark(const TakenMessage& message);

  FileSystem& files_;
  std::vector<TakenMessage> taken_;  // in ascending number
  std::vector<bool> complete_;       // by index into taken_
  std::vector<bool> done_;           // marked, by index into taken_
  int current_message_ = 0;          // the message whose records are being read
  std::vector<int> marked_;
};

// The batches of the answering loop: once a batch has been open for
// `kBatchSeconds` of answering, at the start of the next record, and at the
// end, the replies written are made durable and then the complete messages
// are marked. Bounded by time rather than by a number of replies, the syncs
// cost a small part of a run however fast or slow the disk is, and a crash
// sends again at most the replies of about a second. When the loop ends by a
// failure, the messages complete by then are saved the same way on the way
// out, unless a sync of replies failed (then nothing more is marked: what a
// failed sync wrote cannot be trusted).
class AnswerBatches {
 public:
  static constexpr double kBatchSeconds = 1.0;

  // `marker` may be null: the replies are still made durable, nothing is
  // marked. The batches are timed on `clock`'s steady seconds.
  AnswerBatches(ReplyWriter& writer, ReceivedMarker* marker, Clock& clock);
  ~AnswerBatches();
  AnswerBatches(const AnswerBatches&) = delete;
  AnswerBatches& operator=(const AnswerBatches&) = delete;

  // For every record, before anything is done with it.
  void RecordStarts(int message_number);
  // After the last record.
  void Finish();
  // The answering stops before the end (a signal): what is complete is
  // saved, the message in progress is left for the next run.
  void Stop();

 private:
  void Checkpoint();

  ReplyWriter& writer_;
  ReceivedMarker* marker_;
  Clock& clock_;
  double batch_start_;
  int uncaught_at_start_;
  bool sync_failed_ = false;
  bool finished_ = false;
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RECEIVED_MARKER_H_
