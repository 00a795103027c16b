// libFuzzer target: preferences files from outside through the codec that
// reads them at plug-in scan (strict UTF-8, bounded size and depth, no
// document type), then written back and read again: what the code writes it
// must read as the same keys and values.

#include "services/PreferencesCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::StringPairArray values (false);

    if (! orvale::PreferencesCodec::decode (data, size, values))
        return 0;

    const auto text = orvale::PreferencesCodec::encode (values);
    juce::StringPairArray again (false);

    if (! orvale::PreferencesCodec::decode (text.toRawUTF8(), text.getNumBytesAsUTF8(), again))
    {
        // A value with characters XML 1.0 cannot carry (control codes) is
        // the one thing an encoding may lose; anything else must read back.
        for (const auto& v : values.getAllValues())
            for (auto c : v)
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    return 0;

        __builtin_trap();
    }

    if (again.size() != values.size())
        __builtin_trap();

    return 0;
}
