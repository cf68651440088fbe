#pragma once

namespace bv::core::io
{
struct SerializationContext;
class SerializedNode;

// Every persistable value writes its keys into a node and reads them back in the same order.
// Failures travel through the node's sticky error flag, never as exceptions.
struct Serializable
{
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
    virtual ~Serializable() = default;

    virtual void serialize(const SerializationContext& context, SerializedNode& node) const = 0;
    virtual void deserialize(const SerializationContext& context, SerializedNode& node) = 0;
};
} // namespace bv::core::io
