#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvale::templatev
{

struct Section
{
    std::string label;
    int bars = 0;
    std::string role;
};

struct Visual
{
    std::optional<std::string> color, text;
};

/** One arrangement template: the sections of a song in a genre with their
    lengths in bars, a reference tempo, and optional energy and markers. */
struct Template
{
    struct Marker
    {
        std::string name;
        int barOffset = 0;
    };

    std::string id, name, version;
    std::optional<std::string> genre;
    double bpmRef = 120.0;
    int timeSigNumerator = 4, timeSigDenominator = 4;
    double swing = 0.0;
    std::vector<Section> sections;
    std::string label;
    int totalBars = 0;
    std::optional<Visual> visual;
    std::map<std::string, std::string> roleExpectations;
    std::vector<double> energyProfile;
    std::vector<Marker> markersOptional;
    std::optional<std::string> notes;
};

struct TemplateIndexEntry
{
    std::string id, name, version;
    std::optional<std::string> genre;
    int totalBars = 0;
    int numSections = 0;
};

struct ValidationError
{
    std::string field, message;

    bool operator== (const ValidationError& other) const { return field == other.field && message == other.message; }
};

struct ValidationResult
{
    bool ok = false;
    std::vector<ValidationError> errors;
};

} // namespace orvale::templatev
