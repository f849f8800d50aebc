/*
 * Finds the words for a result code by its position in a table. The table's order must match the
 * string table's: kDiskFull is at index 1 and loads kTextFirstResultWord + 1.
 */
#include "app/controls/resultwords.h"

#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <iterator>

namespace {

// The codes whose words follow kTextFirstResultWord, in order; any other code has the words after theirs.
constexpr ResultCode kWordedCodes[] = {
    ResultCode::kAccessDenied,    ResultCode::kDiskFull,     ResultCode::kFilenameTooLong,
    ResultCode::kPathNotFound,    ResultCode::kFileExists,   ResultCode::kIoDevice,
    ResultCode::kFileNotFound,    ResultCode::kNotEnoughMemory, ResultCode::kNotReady,
    ResultCode::kReadFault,       ResultCode::kHandleEof,    ResultCode::kEndOfMedia,
    ResultCode::kInvalidParameter, ResultCode::kCancelled,   ResultCode::kFunctionFailed,
};
// Follows the table's size: with 15 codes it is kTextFirstResultWord + 15, so adding a code also
// moves the id of the general words.
constexpr uint32_t kTextOtherResult = kTextFirstResultWord + static_cast<uint32_t>(std::size(kWordedCodes));

}  // namespace

std::string DescribeResult(ResultCode code)
{
    for (size_t i = 0; i < std::size(kWordedCodes); ++i) {
        if (kWordedCodes[i] == code)
            return plat::LoadString(kTextFirstResultWord + static_cast<uint32_t>(i));
    }
    return plat::LoadString(kTextOtherResult);
}
