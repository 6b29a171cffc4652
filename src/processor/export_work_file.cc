#include "processor/export_work_file.h"

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"

namespace kobu {

void ExportWorkFile::Write(std::string_view text) {
  try {
    if (!file_) {
      file_ =
          files_.Open(files_.NameForCreate(MapPath(kExportWorkFileName)), OpenMode::kCreateOrOpen);
      length_ = file_->Size();
    }
    file_->WriteAt(0, text);
    // Bytes of a longer text before stay behind the new one until cut off.
    if (length_ > text.size()) file_->Truncate(text.size());
    length_ = text.size();
  } catch (const FatalError&) {
    file_.reset();  // what the file holds now is not known
    throw;
  }
}

void ExportWorkFile::Delete() {
  file_.reset();
  DeleteIfExists(files_, MapPath(kExportWorkFileName));
}

}  // namespace kobu
