/*
 * Wraps a deck's compressor and equaliser in named QObjects whose Qt properties read and write the
 * processors, so code that works by object and property name can reach them. Each getter and
 * setter forwards one value to the referenced processor. The object name set in each constructor
 * is the name such lookups match.
 */
#include "app/ProcessorProperties.h"

#include "dsp/dspCompressor.h"
#include "dsp/dspEqualizer.h"

namespace app {

TCompressorProperties::TCompressorProperties(const QString& name, dsp::TDCCompressor& compressor,
                                             QObject* parent)
    : QObject(parent)
    , m_compressor(compressor) {
    // setObjectName makes the wrapper findable by name among its parent's descendants.
    setObjectName(name);
}

bool TCompressorProperties::Enabled() const {
    return m_compressor.Enabled();
}
void TCompressorProperties::SetEnabled(bool value) {
    m_compressor.setEnabled(value);
}
float TCompressorProperties::AttackTime() const {
    return m_compressor.AttackTime();
}
void TCompressorProperties::SetAttackTime(float value) {
    // No range is checked here; the value reaches the compressor as given, so any bounds must be
    // applied by the caller.
    m_compressor.SetAttackTime(value);
}
float TCompressorProperties::DecayTime() const {
    return m_compressor.DecayTime();
}
void TCompressorProperties::SetDecayTime(float value) {
    m_compressor.setDecayTime(value);
}
float TCompressorProperties::ThresholdDB() const {
    return m_compressor.ThresholdDB();
}
void TCompressorProperties::SetThresholdDB(float value) {
    m_compressor.setThresholdDB(value);
}
float TCompressorProperties::Ratio() const {
    return m_compressor.Ratio();
}
void TCompressorProperties::SetRatio(float value) {
    m_compressor.setRatio(value);
}
float TCompressorProperties::GainDB() const {
    return m_compressor.GainDB();
}
void TCompressorProperties::SetGainDB(float value) {
    m_compressor.setGainDB(value);
}

TEqualizerProperties::TEqualizerProperties(const QString& name, dsp::TDCEqualizer& equalizer,
                                           QObject* parent)
    : QObject(parent)
    , m_equalizer(equalizer) {
    // This wrapper exposes only Enabled, so no other equaliser setting is reachable through its
    // properties.
    setObjectName(name);
}

bool TEqualizerProperties::Enabled() const {
    return m_equalizer.Enabled();
}
void TEqualizerProperties::SetEnabled(bool value) {
    m_equalizer.SetEnabled(value);
}

} // namespace app
