#pragma once

namespace bv::core::io
{
// Handed unchanged through every serialize and deserialize call, so that a later format can carry
// state through nested serializers without changing their signatures. It holds nothing today.
struct SerializationContext
{
    SerializationContext() = default;
    SerializationContext(const SerializationContext&) = default;
    SerializationContext& operator=(const SerializationContext&) = default;
    virtual ~SerializationContext() = default;
};
} // namespace bv::core::io
