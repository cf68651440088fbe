#pragma once

#include "bv/core/io/Serializable.h"
#include "bv/core/io/Utf8String.h"

#include <cstdint>
#include <string>

namespace bv::core::io
{
// An address or a file path as text, with the file-name operations the views need.
class URL : public Serializable
{
public:
    static constexpr std::uint64_t formatVersion = 1;

    URL() = default;
    explicit URL(std::string text);
    URL(const URL&) = default;
    URL& operator=(const URL&) = default;
    ~URL() override = default;

    // The platform's path separator.
    static char separator();

    const Utf8String& getPath() const { return path; }

    // The code points after the last separator (the whole path when it has none).
    std::string getFileName() const;
    // The file name up to its last dot; the whole name when it has no dot.
    std::string getFileNameWithoutExtension() const;

    // Version 1, then the path as the string "path".
    void serialize(const SerializationContext& context, SerializedNode& node) const override;
    void deserialize(const SerializationContext& context, SerializedNode& node) override;

private:
    Utf8String path;
};
} // namespace bv::core::io
