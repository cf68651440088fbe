// hrir-convert: turns a measured head-related impulse-response set in SOFA form (SimpleFreeFieldHRIR)
// into the two blobs that the binaural renderer embeds, and a C++ source that holds them.
//
//     hrir-convert <set.sofa> <output folder>
//
// writes hrir-set.bin (the records), hrir-triangulation.bin (the triangles of the measured directions
// with their inverse bases) and EmbeddedHrirData.cpp, which holds both and the tables the library's
// loaders make of them (made here with the loaders' own code). The responses are resampled to the
// rate of the embedded set's catalogue entry, advanced by the silence before the set's earliest
// onset (a delay common to all of them), equalised to the diffuse field (DiffuseFieldEqualiser),
// given their ideal low band (LowFrequencyExtension) and cut to the catalogue's response length with
// a short fade-out; directions are turned into the system's convention (azimuth 0 at the front,
// growing to the right, stored from 0 down to -2 pi; elevation upwards) and the records are sorted by
// ascending elevation.
//
// hrir-set-unequalised.bin, the same records resampled, advanced and cut but neither equalised nor
// extended, is written beside them for the tests that check that equalising kept the interaural cues.

#include "DiffuseFieldEqualiser.h"
#include "LowFrequencyExtension.h"
#include "SphereHull.h"

#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/binaural/PolyphaseResampler.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bv::tools::hrir::DiffuseFieldEqualiser;
using bv::tools::hrir::LowFrequencyExtension;
using bv::tools::hrir::Point;
using bv::tools::hrir::SphereHull;
using bv::tools::hrir::Triangle;

constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t fadeOutSamples = 32;
// Fine enough for third octaves at 80 Hz, and twice the longest response resampled to 96 kHz.
constexpr std::size_t equaliserFftSize = 16384;
// The renderer halves every stored sample, and the stereo pan law gives each speaker of the pair the
// square root of a half of a source straight ahead: a low band of gain root 2 as stored gives each
// ear what the pair's speaker gives, the bass of a voice as on the speaker pair, in phase.
constexpr double lowBandGain = 1.4142135623730951;
// The renderer blends up to three records so that the blend's power is the weighted mean of theirs;
// the pan laws give a source a power of 1 over the channels of the pair, and ambisonics an
// omnidirectional channel of 1. Measured through the plug-in on pink noise, voices alone in the
// three modes, a diffuse-field power of 2 per ear gave Binaural 0.4 dB less to 0.4 dB more than the
// pair, 0.3 to 0.4 dB more than third-order ambisonics; 0.5 dB less (the low band keeps its gain)
// gives 0.5 dB less to 0.3 dB more than the pair and 0.2 to 0.3 dB more than ambisonics. (7.1.4,
// which loses power for sources below its lowest ring, is 0.9 to 1.4 dB below the pair there.)
constexpr double diffuseFieldPowerPerEar = 2.0 * 0.8912509381337456;
// An onset is the first sample of a response that reaches this share of its largest magnitude.
constexpr double onsetShare = 0.01;
// Samples kept before the earliest onset of the set: at the set's rate, 0.04 ms.
constexpr std::int64_t onsetMarginSamples = 4;

struct Record
{
    double azimuth;                  // radians, (-2 pi, 0]
    double elevation;                // radians
    std::vector<double> left, right; // at the embedded set's rate, at their full resampled length
};

// The stored form of a record: its responses cut to the record length with a short fade-out.
struct StoredRecord
{
    double azimuth;
    double elevation;
    std::vector<float> left, right;
};

class ByteWriter
{
public:
    void int64(std::int64_t value) { little(static_cast<std::uint64_t>(value), 8); }
    void float64(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        little(bits, 8);
    }
    void float32(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        little(bits, 4);
    }
    const std::vector<unsigned char>& bytes() const { return data; }

private:
    void little(std::uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            data.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::vector<unsigned char> data;
};

bool fail(const std::string& message)
{
    std::cerr << "hrir-convert: " << message << std::endl;
    return false;
}

// The direction exactly as the renderer's loader computes it from a record.
Point directionOf(const Record& record)
{
    return {std::cos(pi / 2.0 - record.azimuth) * std::cos(record.elevation),
            std::sin(pi / 2.0 - record.azimuth) * std::cos(record.elevation), std::sin(record.elevation)};
}

bool readRecords(const std::string& path, std::int64_t targetRate, std::vector<Record>& records)
{
    int status = 0;
    std::unique_ptr<MYSOFA_HRTF, void (*)(MYSOFA_HRTF*)> sofa(mysofa_load(path.c_str(), &status), mysofa_free);
    if (sofa == nullptr || status != MYSOFA_OK)
        return fail("cannot read " + path + " (libmysofa error " + std::to_string(status) + ")");
    if (mysofa_check(sofa.get()) != MYSOFA_OK)
        return fail(path + " is not a valid SimpleFreeFieldHRIR file");
    mysofa_tospherical(sofa.get()); // source positions as azimuth and elevation in degrees

    const std::int64_t measurements = sofa->M, length = sofa->N;
    if (sofa->R != 2 || measurements < 4 || length < 1 || sofa->DataSamplingRate.elements < 1 ||
        sofa->DataIR.elements != static_cast<unsigned>(measurements * 2 * length) ||
        sofa->SourcePosition.elements != static_cast<unsigned>(measurements * 3))
        return fail(path + " does not hold two-ear responses for at least four directions");
    const double fileRate = sofa->DataSamplingRate.values[0];
    if (!(fileRate >= 1.0) || fileRate != std::floor(fileRate))
        return fail(path + " has no whole sample rate");
    const auto sourceRate = static_cast<std::int64_t>(fileRate);

    // The left ear is the receiver on the listener's left, +y in SOFA's frame.
    std::int64_t leftReceiver = 0;
    if (sofa->ReceiverPosition.elements >= 6 && sofa->ReceiverPosition.values[4] > sofa->ReceiverPosition.values[1])
        leftReceiver = 1;

    bv::plugin::audio::render::PolyphaseResampler resampler(9.0, 64);
    resampler.prepare(sourceRate, targetRate);
    // A resampler keeps a signal's level; an impulse response must keep its gain, that is the sum of
    // its samples, which grows with the number of samples per second.
    const double gain = static_cast<double>(sourceRate) / static_cast<double>(targetRate);

    auto convert = [&](const float* samples, std::vector<double>& output)
    {
        std::vector<double> input(samples, samples + length);
        if (sourceRate == targetRate)
        {
            output = input;
            return;
        }
        resampler.resample(input.data(), length, output);
        for (double& value : output)
            value *= gain;
    };

    for (std::int64_t m = 0; m < measurements; ++m)
    {
        const double azimuthDegrees = sofa->SourcePosition.values[3 * m];
        const double elevationDegrees = sofa->SourcePosition.values[3 * m + 1];
        if (!std::isfinite(azimuthDegrees) || !(std::abs(elevationDegrees) <= 90.0))
            return fail("direction " + std::to_string(m) + " is out of range");
        // SOFA counts the azimuth anticlockwise from the front (90 degrees is the left); the system
        // counts it clockwise. Whole-degree positions stay exact: wrap in degrees, then convert.
        double anticlockwise = std::fmod(azimuthDegrees, 360.0);
        if (anticlockwise < 0.0)
            anticlockwise += 360.0;
        if (std::abs(elevationDegrees) == 90.0)
            anticlockwise = 0.0;
        Record record{anticlockwise == 0.0 ? 0.0 : -anticlockwise * pi / 180.0, elevationDegrees * pi / 180.0, {}, {}};
        const float* pair = sofa->DataIR.values + m * 2 * length;
        convert(pair + leftReceiver * length, record.left);
        convert(pair + (1 - leftReceiver) * length, record.right);
        records.push_back(std::move(record));
    }

    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b)
                     { return a.elevation != b.elevation ? a.elevation < b.elevation : a.azimuth > b.azimuth; });
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].elevation == records[i - 1].elevation && records[i].azimuth == records[i - 1].azimuth)
            return fail("two measurements share one direction");
    return true;
}

std::vector<double> cutToRecordLength(const std::vector<double>& response, std::int64_t length)
{
    std::vector<double> output = response;
    output.resize(static_cast<std::size_t>(length), 0.0);
    for (std::int64_t i = 0; i < fadeOutSamples && i < length; ++i)
    {
        const double fade = 0.5 - 0.5 * std::cos(pi * static_cast<double>(i + 1) / (fadeOutSamples + 1));
        output[static_cast<std::size_t>(length - 1 - i)] *= fade;
    }
    return output;
}

// The stored form of a response: cut to the record length, or as given when storedForm already holds
// it. Sums the energy that the stored form lacks into lostEnergy and all of it into totalEnergy.
std::vector<float> fitToRecordLength(const std::vector<double>& response, std::int64_t length, double& lostEnergy,
                                     double& totalEnergy, const std::vector<double>* storedForm = nullptr)
{
    const std::vector<double> output = storedForm != nullptr ? *storedForm : cutToRecordLength(response, length);
    double kept = 0.0, total = 0.0;
    for (const double value : output)
        kept += value * value;
    for (const double value : response)
        total += value * value;
    lostEnergy += std::max(0.0, total - kept);
    totalEnergy += total;
    return std::vector<float>(output.begin(), output.end());
}

std::vector<unsigned char> setBlob(const std::vector<StoredRecord>& records, std::int64_t length)
{
    ByteWriter out;
    const std::int64_t stride = 24 + 2 * 4 * length;
    out.int64(static_cast<std::int64_t>(records.size()));
    out.int64(stride);
    out.int64(length);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        out.int64(static_cast<std::int64_t>(i));
        out.float64(records[i].azimuth);
        out.float64(records[i].elevation);
        for (const float sample : records[i].left)
            out.float32(sample);
        for (const float sample : records[i].right)
            out.float32(sample);
    }
    return out.bytes();
}

// Per triangle (A, B, C) the rows (B x C, C x A, A x B) / det with det = A . (B x C): row j dotted
// with a direction gives the weight of vertex j.
bool triangulationBlob(const std::vector<Point>& directions, const std::vector<Triangle>& triangles,
                       std::vector<unsigned char>& blob)
{
    ByteWriter out;
    out.int64(static_cast<std::int64_t>(triangles.size()));
    for (const auto& t : triangles)
        for (const auto vertex : t)
            out.int64(vertex);
    out.int64(static_cast<std::int64_t>(triangles.size()));
    for (const auto& t : triangles)
    {
        const Point& a = directions[static_cast<std::size_t>(t[0])];
        const Point& b = directions[static_cast<std::size_t>(t[1])];
        const Point& c = directions[static_cast<std::size_t>(t[2])];
        auto cross = [](const Point& u, const Point& v) -> Point {
            return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        };
        auto dot = [](const Point& u, const Point& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
        const std::array<Point, 3> rows{cross(b, c), cross(c, a), cross(a, b)};
        const double determinant = dot(a, rows[0]);
        for (std::size_t j = 0; j < 3; ++j)
        {
            const Point row{rows[j][0] / determinant, rows[j][1] / determinant, rows[j][2] / determinant};
            for (std::size_t k = 0; k < 3; ++k)
            {
                const double expected = j == k ? 1.0 : 0.0;
                if (std::abs(dot(row, directions[static_cast<std::size_t>(t[k])]) - expected) > 1e-9)
                    return fail("an inverse basis does not invert its triangle");
            }
            for (const double value : row)
                out.float64(value);
        }
    }
    blob = out.bytes();
    return true;
}

bool writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    return file.good() || fail("cannot write " + path.string());
}

// Octal escapes keep the literal exact whatever byte follows; a string literal compiles far faster
// than an initialiser list of the same size.
std::string literalOf(const std::vector<unsigned char>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 4 + bytes.size() / 16);
    constexpr std::size_t bytesPerLine = 40;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (i % bytesPerLine == 0)
            text += i == 0 ? "    \"" : "\"\n    \"";
        const unsigned value = bytes[i];
        text += '\\';
        text += static_cast<char>('0' + ((value >> 6) & 7));
        text += static_cast<char>('0' + ((value >> 3) & 7));
        text += static_cast<char>('0' + (value & 7));
    }
    text += bytes.empty() ? "    \"\"" : "\"";
    return text;
}

std::string sourceOf(const std::string& sofaName, const std::vector<unsigned char>& set,
                     const std::vector<unsigned char>& triangulation, const std::vector<unsigned char>& derived)
{
    std::string text = "// Generated at build time by hrir-convert from " + sofaName +
                       ". Do not edit.\n"
                       "#include \"bv/plugin/audio/render/binaural/EmbeddedHrirData.h\"\n\n"
                       "namespace bv::plugin::audio::render::embedded\n{\n";
    text += "alignas(8) const unsigned char hrirSet[] =\n" + literalOf(set) + ";\n";
    text += "const std::size_t hrirSetSize = " + std::to_string(set.size()) + ";\n\n";
    text += "alignas(8) const unsigned char hrirTriangulation[] =\n" + literalOf(triangulation) + ";\n";
    text += "const std::size_t hrirTriangulationSize = " + std::to_string(triangulation.size()) + ";\n\n";
    text += "alignas(8) const unsigned char hrirDerived[] =\n" + literalOf(derived) + ";\n";
    text += "const std::size_t hrirDerivedSize = " + std::to_string(derived.size()) + ";\n";
    text += "} // namespace bv::plugin::audio::render::embedded\n";
    return text;
}

struct Conversion
{
    std::vector<StoredRecord> records;
    double lostEnergy = 0.0, totalEnergy = 0.0;
};

// Responses per direction d as responses[2 d] (left) and responses[2 d + 1] (right).
std::vector<std::vector<double>> responsesOf(const std::vector<Record>& records)
{
    std::vector<std::vector<double>> responses;
    for (const auto& record : records)
    {
        responses.push_back(record.left);
        responses.push_back(record.right);
    }
    return responses;
}

// storedForms, when given, holds every response's stored form in the order of responses.
Conversion stored(const std::vector<Record>& records, const std::vector<std::vector<double>>& responses,
                  std::int64_t length, const std::vector<std::vector<double>>* storedForms = nullptr)
{
    Conversion conversion;
    const auto formOf = [storedForms](std::size_t index)
    { return storedForms != nullptr ? &(*storedForms)[index] : nullptr; };
    for (std::size_t d = 0; d < records.size(); ++d)
        conversion.records.push_back(
            {records[d].azimuth, records[d].elevation,
             fitToRecordLength(responses[2 * d], length, conversion.lostEnergy, conversion.totalEnergy, formOf(2 * d)),
             fitToRecordLength(responses[2 * d + 1], length, conversion.lostEnergy, conversion.totalEnergy,
                               formOf(2 * d + 1))});
    return conversion;
}

// The samples before the earliest onset of the whole set, less a margin for the resampler's
// pre-echo: a delay common to every response, which only delays the voices behind the dry input.
std::int64_t commonLeadingSilence(const std::vector<Record>& records)
{
    std::size_t earliest = std::numeric_limits<std::size_t>::max();
    for (const auto& record : records)
        for (const auto* response : {&record.left, &record.right})
        {
            double largest = 0.0;
            for (const double value : *response)
                largest = std::max(largest, std::abs(value));
            std::size_t onset = 0;
            while (onset < response->size() && std::abs((*response)[onset]) < onsetShare * largest)
                ++onset;
            earliest = std::min(earliest, onset);
        }
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(earliest) - onsetMarginSamples);
}

void removeLeadingSamples(std::vector<Record>& records, std::int64_t count)
{
    for (auto& record : records)
        for (auto* response : {&record.left, &record.right})
            response->erase(response->begin(),
                            response->begin() +
                                std::min<std::int64_t>(count, static_cast<std::int64_t>(response->size())));
}

// The lowest and highest sum of the samples of the stored responses (their gain at 0 Hz, before the
// renderer halves them).
std::pair<double, double> sampleSumRange(const std::vector<StoredRecord>& records)
{
    double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
    for (const auto& record : records)
        for (const auto* response : {&record.left, &record.right})
        {
            double sum = 0.0;
            for (const float value : *response)
                sum += static_cast<double>(value);
            lowest = std::min(lowest, sum);
            highest = std::max(highest, sum);
        }
    return {lowest, highest};
}

// The largest deviation of the diffuse-field average of stored records from its mean over the
// third-octave bands, in decibels.
double diffuseFieldSpread(const DiffuseFieldEqualiser& equaliser, const std::vector<StoredRecord>& records,
                          const std::vector<double>& weights, double& meanDecibels)
{
    std::vector<std::vector<double>> responses;
    for (const auto& record : records)
    {
        responses.emplace_back(record.left.begin(), record.left.end());
        responses.emplace_back(record.right.begin(), record.right.end());
    }
    const auto levels = equaliser.thirdOctaveBandLevels(equaliser.diffuseFieldPower(responses, weights));
    meanDecibels = 0.0;
    for (const double level : levels)
        meanDecibels += level / static_cast<double>(levels.size());
    double spread = 0.0;
    for (const double level : levels)
        spread = std::max(spread, std::abs(level - meanDecibels));
    return spread;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: hrir-convert <set.sofa> <output folder>" << std::endl;
        return 2;
    }
    const std::string sofaPath = argv[1];
    const std::filesystem::path outputFolder = argv[2];

    const auto& embeddedSet =
        bv::plugin::audio::render::getHrtfDatabaseInfo(bv::plugin::audio::render::embeddedHrtfDatabaseId);
    std::vector<Record> records;
    if (!readRecords(sofaPath, embeddedSet.sampleRate, records))
        return 1;

    const std::int64_t advance = commonLeadingSilence(records);
    removeLeadingSamples(records, advance);

    std::vector<Point> directions;
    for (const auto& record : records)
        directions.push_back(directionOf(record));
    std::vector<Triangle> triangles;
    std::string error;
    if (!SphereHull().build(directions, triangles, error))
    {
        fail("cannot triangulate the directions: " + error);
        return 1;
    }

    const std::vector<double> weights = bv::tools::hrir::solidAngleShares(directions, triangles);
    DiffuseFieldEqualiser::Settings settings;
    settings.sampleRate = static_cast<double>(embeddedSet.sampleRate);
    settings.diffuseFieldPowerPerEar = diffuseFieldPowerPerEar;
    const DiffuseFieldEqualiser equaliser(settings, equaliserFftSize);

    std::vector<std::vector<double>> responses = responsesOf(records);
    const Conversion unequalised = stored(records, responses, embeddedSet.responseLength);
    DiffuseFieldEqualiser::Result equalisation;
    try
    {
        equalisation = equaliser.equalise(responses, weights,
                                          [&](const std::vector<double>& response)
                                          { return cutToRecordLength(response, embeddedSet.responseLength); });
    }
    catch (const std::exception& problem)
    {
        fail(std::string("cannot equalise the set: ") + problem.what());
        return 1;
    }
    LowFrequencyExtension::Settings extensionSettings;
    extensionSettings.sampleRate = settings.sampleRate;
    extensionSettings.gain = lowBandGain;
    const LowFrequencyExtension extension(extensionSettings, equaliserFftSize);
    std::vector<std::vector<double>> extended;
    for (const auto& response : responses)
        extended.push_back(extension.extend(response, [&](const std::vector<double>& full)
                                            { return cutToRecordLength(full, embeddedSet.responseLength); }));
    const Conversion equalised = stored(records, responses, embeddedSet.responseLength, &extended);

    const std::vector<unsigned char> set = setBlob(equalised.records, embeddedSet.responseLength);
    std::vector<unsigned char> triangulation;
    if (!triangulationBlob(directions, triangles, triangulation))
        return 1;

    // What the library's loaders make of the set at load, made here once with their own code.
    bv::plugin::audio::render::HrtfTables tables;
    if (const auto status =
            bv::plugin::audio::render::loadHrtfTables(tables, set, triangulation.data(), triangulation.size());
        status != bv::plugin::audio::render::HrtfLoadStatus::ok)
    {
        fail("the converted set does not load (status " + std::to_string(static_cast<int>(status)) + ")");
        return 1;
    }
    const std::vector<unsigned char> derived = bv::plugin::audio::render::writeHrtfDerivedTables(tables);

    std::error_code created;
    std::filesystem::create_directories(outputFolder, created);
    const auto asText = [](const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    if (!writeFile(outputFolder / "hrir-set.bin", asText(set)) ||
        !writeFile(outputFolder / "hrir-triangulation.bin", asText(triangulation)) ||
        !writeFile(outputFolder / "hrir-set-unequalised.bin",
                   asText(setBlob(unequalised.records, embeddedSet.responseLength))) ||
        !writeFile(outputFolder / "EmbeddedHrirData.cpp",
                   sourceOf(std::filesystem::path(sofaPath).filename().string(), set, triangulation, derived)))
        return 1;

    double levelBefore = 0.0, levelAfter = 0.0;
    const double spreadBefore = diffuseFieldSpread(equaliser, unequalised.records, weights, levelBefore);
    const double spreadAfter = diffuseFieldSpread(equaliser, equalised.records, weights, levelAfter);
    std::cout << "hrir-convert: " << records.size() << " directions, " << triangles.size() << " triangles, "
              << embeddedSet.responseLength << " samples at " << embeddedSet.sampleRate << " Hz\n"
              << "hrir-convert: diffuse-field average, 100 Hz to 16 kHz in third octaves: mean " << levelBefore
              << " dB, within +/-" << spreadBefore << " dB as measured; mean " << levelAfter << " dB, within +/-"
              << spreadAfter << " dB equalised (filter gain " << equalisation.smallestBoostDecibels << " to "
              << equalisation.largestBoostDecibels << " dB)\n"
              << "hrir-convert: " << advance << " samples of leading silence removed; sample sums "
              << sampleSumRange(unequalised.records).first << " to " << sampleSumRange(unequalised.records).second
              << " as measured, " << sampleSumRange(equalised.records).first << " to "
              << sampleSumRange(equalised.records).second << " equalised with the low band extended\n"
              << "hrir-convert: energy cut off at the record length: "
              << 100.0 * unequalised.lostEnergy / unequalised.totalEnergy << " % as measured, "
              << 100.0 * equalised.lostEnergy / equalised.totalEnergy << " % equalised" << std::endl;
    return 0;
}
