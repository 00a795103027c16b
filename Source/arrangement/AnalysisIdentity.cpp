/*
 * Turns an identity into an object var and back, and hashes it for the cache. Each of the three
 * texts is hashed with CityHash, and the results are mixed in a fixed order.
 */
#include "AnalysisIdentity.h"
#include "core/CityHash.h"

namespace orvale
{

namespace
{
std::uint64_t hashOf (const juce::String& s) noexcept
{
    // Hashes the UTF-8 bytes, so equal strings always give equal hashes.
    return cityHash64 (s.toRawUTF8(), s.getNumBytesAsUTF8());
}
} // namespace

juce::var AnalysisIdentity::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("contentHash", contentHash);
    o->setProperty ("analyzerVersion", analyzerVersion);
    o->setProperty ("configHash", configHash);
    return juce::var (o);
}

AnalysisIdentity AnalysisIdentity::fromVar (const juce::var& v)
{
    AnalysisIdentity id;

    // A var that is not an object yields an empty identity.
    if (auto* o = v.getDynamicObject())
    {
        if (o->hasProperty ("contentHash"))
            id.contentHash = o->getProperty ("contentHash").toString();

        if (o->hasProperty ("analyzerVersion"))
            id.analyzerVersion = o->getProperty ("analyzerVersion").toString();

        if (o->hasProperty ("configHash"))
            id.configHash = o->getProperty ("configHash").toString();
    }

    return id;
}

std::size_t AnalysisIdentity::Hash::operator() (const AnalysisIdentity& id) const noexcept
{
    // Each later text's hash is folded into the running value along with shifts of that value, so
    // swapping two fields' texts changes the result.
    constexpr std::uint64_t golden = 0x9e3779b9;
    std::uint64_t d = hashOf (id.contentHash);
    d ^= hashOf (id.analyzerVersion) + golden + (d << 6) + (d >> 2);
    return (std::size_t) (d ^ (hashOf (id.configHash) + golden + (d << 6) + (d >> 2)));
}

} // namespace orvale
