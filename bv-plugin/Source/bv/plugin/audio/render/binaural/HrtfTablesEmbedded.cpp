#include "bv/plugin/audio/render/binaural/EmbeddedHrirData.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include <iostream>

// Apart from the loaders, so that the converter that makes the embedded data can load a set with
// them without the data it is making.
namespace bv::plugin::audio::render
{
const HrtfTables& HrtfTables::embedded()
{
    static const HrtfTables tables = []
    {
        HrtfTables loaded;
        // The set and the derived tables are read where the library holds them.
        auto status = loadHrtfTables(loaded, StaticBytes::of<embedded::hrirSet>(embedded::hrirSetSize),
                                     embedded::hrirTriangulation, embedded::hrirTriangulationSize,
                                     StaticBytes::of<embedded::hrirDerived>(embedded::hrirDerivedSize));
        // The utility sizes its responses from the catalogue; the data must agree with it.
        if (status == HrtfLoadStatus::ok &&
            loaded.responseLength != getHrtfDatabaseInfo(embeddedHrtfDatabaseId).responseLength)
        {
            loaded.clear();
            status = HrtfLoadStatus::badHeader;
        }
        if (status != HrtfLoadStatus::ok)
            std::cerr << "The embedded head-related impulse-response set is damaged (status "
                      << static_cast<int>(status) << "); binaural rendering stays silent" << std::endl;
        return loaded;
    }();
    return tables;
}
} // namespace bv::plugin::audio::render
