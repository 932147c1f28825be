// PKCS#11 URIs as the key folder's token records and init --token read them.

#include "token/Pkcs11Uri.h"

#include <gtest/gtest.h>

using PxaUtils::Pkcs11Uri;

TEST(Pkcs11Uri, ReadsAndWritesTheAttributesItUses)
{
    const auto uri = Pkcs11Uri::parse(
        "pkcs11:token=Alice%20Card;serial=0123abcd;id=%01%FF;type=private;library-version=1"
        "?module-path=/usr/lib/softhsm/libsofthsm2.so");
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->token, "Alice Card");
    EXPECT_EQ(uri->serial, "0123abcd");
    EXPECT_EQ(uri->id, (std::vector<unsigned char> {0x01, 0xFF}));
    EXPECT_EQ(uri->type, "private");
    EXPECT_EQ(uri->modulePath, "/usr/lib/softhsm/libsofthsm2.so");
    // What is written reads back the same; a ';' or '?' in a label stays escaped.
    EXPECT_EQ(uri->text(),
        "pkcs11:token=Alice%20Card;serial=0123abcd;id=%01%FF;type=private?module-path=/usr/lib/softhsm/libsofthsm2.so");
    Pkcs11Uri odd;
    odd.token = "a;b?c=d&e%";
    odd.moduleName = "opensc-pkcs11";
    const auto back = Pkcs11Uri::parse(odd.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->token, odd.token);
    EXPECT_EQ(back->moduleName, "opensc-pkcs11");
}

TEST(Pkcs11Uri, RefusesOtherTextsBrokenEscapesAndPinsInTheUri)
{
    for (const char* text : {"", "pkcs11", "file:token=x", "pkcs11:token=%4", "pkcs11:token=%zz", "pkcs11:=x",
             "pkcs11:token=x?pin-value=1234", "pkcs11:token=x?pin-source=file:/tmp/pin"})
        EXPECT_FALSE(Pkcs11Uri::parse(text)) << text;
    EXPECT_TRUE(Pkcs11Uri::parse("pkcs11:"));
}
