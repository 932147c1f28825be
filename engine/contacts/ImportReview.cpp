#include "contacts/ImportReview.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "core/Utf.h"

#include <vector>

namespace PxaUtils {

ImportReview reviewImport(const CertRef& cert, int64_t now)
{
    ImportReview review;
    if (const auto problem = CertStore::checkKeyFileCertificate(cert); problem != CertStore::KeyFileProblem::None) {
        review.refusal = CertStore::keyFileProblemText(problem);
        return review;
    }
    const std::u16string name = CertStore::displayName(cert);
    if (const auto check = ContactNameRules::checkNewName(name); check.problem != ContactNameRules::NameProblem::None) {
        review.refusal = ContactNameRules::problemText(check);
        return review;
    }
    const int bits = rsaKeyBits(cert);
    switch (keyStrength(bits)) {
    case KeyStrength::TooWeak: review.refusal = tooWeakKeyText(bits); return review;
    case KeyStrength::Weak: review.weakKeyBits = bits; break;
    case KeyStrength::Strong: break;
    }
    review.validity = validityText(cert, now);

    std::vector<CertRef> stored;
    if (CertStore::enumerate(stored).ok()) {
        std::vector<std::u16string> names;
        for (const CertRef& other : stored)
            if (!other.sameCertificate(cert))
                names.push_back(CertStore::displayName(other));
        if (const auto index = ContactNameRules::findLookAlike(name, names))
            review.lookAlike = names[*index];
    }
    return review;
}

std::string weakKeyText(int bits)
{
    return "The key of this certificate is weak (" + std::to_string(bits)
        + " bits): others may be able to read what you send to it.";
}

std::string tooWeakKeyText(int bits)
{
    return "The key of this certificate is too weak (" + std::to_string(bits) + " bits): Parcelix needs at least "
        + std::to_string(MinimumKeyBits) + " bits.";
}

namespace {

// "\"NAME\" (U+0412 U+043E)": the name made visible and where it differs.
std::string shownWithDifference(const std::u16string& name, const std::u16string& other)
{
    std::string shown = "\"" + toUtf8(ContactNameRules::visibleName(name)) + "\"";
    if (const std::string differing = ContactNameRules::differingCodePoints(name, other); !differing.empty())
        shown += " (" + differing + ")";
    return shown;
}

} // namespace

std::string lookAlikeText(const std::u16string& name, const std::u16string& existing)
{
    return "The name " + shownWithDifference(name, existing) + " looks like the contact "
        + shownWithDifference(existing, name) + ".";
}

} // namespace PxaUtils
