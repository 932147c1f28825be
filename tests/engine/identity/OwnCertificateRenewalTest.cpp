#include "engine/support/CertTestSupport.h"

#include "identity/OwnCertificateRenewal.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace PxaUtils;

TEST(OwnCertificateRenewal, IsDueFromSixtyDaysBeforeItExpires)
{
    const auto now = static_cast<int64_t>(std::time(nullptr));
    struct Case {
        long validDays;
        bool due;
    };
    for (const Case c : { Case{365, false}, Case{61, false}, Case{59, true}, Case{1, true} }) {
        SCOPED_TRACE(c.validDays);
        EXPECT_EQ(OwnCertificateRenewal::isDue(CertTest::makeCertificate("Ann", 1, {}, c.validDays), now), c.due);
    }
}
