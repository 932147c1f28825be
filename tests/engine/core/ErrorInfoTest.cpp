#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "core/SystemError.h"

#include <cerrno>
#include <memory>
#include <gtest/gtest.h>

using namespace PxaUtils;

TEST(ErrorInfo, FormatsOnFirstRequestAndCachesUntilTheCodeChanges)
{
    ErrorInfo e(5, 2);
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.formattedCode(), 0u - 5u);
    EXPECT_EQ(e.text(), u"Access is denied.");
    EXPECT_EQ(e.formattedCode(), 5u);

    e.setMessage(u"custom");
    EXPECT_EQ(e.text(), u"custom");
    e.setCategory(3); // category alone keeps the cached text
    EXPECT_EQ(e.text(), u"custom");
    e.setCode(6); // a new code formats again
    EXPECT_EQ(e.text(), u"The handle is invalid.");
}

TEST(ErrorInfo, OkLooksAtTheCategoryOnly)
{
    ErrorInfo e(0, 0);
    e.setCode(1223);
    EXPECT_TRUE(e.ok());
    EXPECT_FALSE(ErrorInfo(0, 2).ok());
}

TEST(ErrorInfo, CopyDropsCustomTextAssignmentKeepsTargetCache)
{
    ErrorInfo source(5, 2);
    source.setMessage(u"custom");
    const ErrorInfo copy(source);
    EXPECT_EQ(copy.text(), u"Access is denied.");

    ErrorInfo target(5, 2);
    target.setMessage(u"mine");
    target = source; // same code: the target's own text stays
    EXPECT_EQ(target.text(), u"mine");
    ErrorInfo other(2, 2);
    target = other; // different code: formatted anew
    EXPECT_EQ(target.text(), u"The system cannot find the file specified.");
    EXPECT_EQ(target.category(), 2u);
}

TEST(ErrorInfo, NamedResultsCompareByCodeAndCategory)
{
    EXPECT_EQ(ErrorInfo::damaged(), ErrorInfo(ErrorCode::BadFormat, CategorySystem));
    EXPECT_EQ(ErrorInfo::stopped(), ErrorInfo(ErrorCode::Cancelled, CategoryCancelled));
    EXPECT_EQ(ErrorInfo::overwriteCancelled(), ErrorInfo(ErrorCode::FileExists, CategoryCancelled));
    EXPECT_TRUE(ErrorInfo::success().ok());

    // A stop and the overwrite Cancel share a category but are different results.
    EXPECT_NE(ErrorInfo::stopped(), ErrorInfo::overwriteCancelled());
    // is() asks for a system failure: the same number as a cancellation is not one.
    EXPECT_TRUE(ErrorInfo::system(ErrorCode::FileExists).is(ErrorCode::FileExists));
    EXPECT_FALSE(ErrorInfo::overwriteCancelled().is(ErrorCode::FileExists));
    EXPECT_FALSE(ErrorInfo::success().is(0));

    // The text is not part of the comparison.
    ErrorInfo withText = ErrorInfo::damaged();
    withText.setMessage(u"custom");
    EXPECT_EQ(withText, ErrorInfo::damaged());
}

TEST(Result, HoldsAValueOrAFailureThatKeepsItsReason)
{
    Result<std::unique_ptr<int>> made(std::make_unique<int>(7));
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(made.error().ok());
    EXPECT_EQ(*made.take(), 7); // move-only values come out whole

    ErrorInfo why = ErrorInfo::system(ErrorCode::CannotMake);
    why.setMessage(u"the key pair changed");
    const Result<int> failed(why);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), why);
    EXPECT_EQ(failed.error().text(), u"the key pair changed"); // a plain copy would have lost it
    const Result<int> copied = failed;
    Result<int> moved = Result<int>(failed);
    moved = Result<int>(copied);
    for (const Result<int>* passed : {&copied, static_cast<const Result<int>*>(&moved)})
        EXPECT_EQ(passed->error().text(), u"the key pair changed");
    EXPECT_THROW((void)failed.value(), std::bad_optional_access);

    // A success without a value is no value: it fails rather than hold nothing.
    const Result<int> empty(ErrorInfo::success());
    EXPECT_FALSE(empty.ok());
    EXPECT_TRUE(empty.error().is(ErrorCode::InvalidParameter));
}

TEST(ErrorInfo, UnknownCodeHasEmptyText)
{
    EXPECT_TRUE(ErrorInfo(0x12345678u, 2).text().empty());
}

TEST(SystemError, ErrnoIsMappedNeverStoredRaw)
{
    EXPECT_EQ(errorFromErrno(ENOENT), 2u);
    EXPECT_EQ(errorFromErrno(EACCES), 5u);
    EXPECT_EQ(errorFromErrno(ENOSPC), 112u);
    EXPECT_EQ(errorFromErrno(EFBIG), 223u);
    EXPECT_NE(errorFromErrno(EAGAIN), 11u); // EAGAIN is 11, which means "not a container"
}
