#include "text/file_stamp.h"

bool SameFileUnchanged(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds &&
         a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds;
}
