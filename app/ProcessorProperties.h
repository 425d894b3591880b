#pragma once

#include <QObject>

namespace dsp {
class TDCCompressor;
class TDCEqualizer;
} // namespace dsp

namespace app {

// A deck's compressor as a named component with properties, so the property store reaches
// it by name like the window's controls (object name "Piste1Compressor"...). UI thread.
class TCompressorProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(float AttackTime READ AttackTime WRITE SetAttackTime)
    Q_PROPERTY(float DecayTime READ DecayTime WRITE SetDecayTime)
    Q_PROPERTY(float ThresholdDB READ ThresholdDB WRITE SetThresholdDB)
    Q_PROPERTY(float Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(float GainDB READ GainDB WRITE SetGainDB)
public:
    TCompressorProperties(const QString& name, dsp::TDCCompressor& compressor, QObject* parent);

    bool Enabled() const;
    void SetEnabled(bool value);
    float AttackTime() const;
    void SetAttackTime(float value);
    float DecayTime() const;
    void SetDecayTime(float value);
    float ThresholdDB() const;
    void SetThresholdDB(float value);
    float Ratio() const;
    void SetRatio(float value);
    float GainDB() const;
    void SetGainDB(float value);

private:
    dsp::TDCCompressor& m_compressor;
};

// A deck's equaliser as a named component ("Piste1Equalizer"...). UI thread.
class TEqualizerProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    TEqualizerProperties(const QString& name, dsp::TDCEqualizer& equalizer, QObject* parent);

    bool Enabled() const;
    void SetEnabled(bool value);

private:
    dsp::TDCEqualizer& m_equalizer;
};

} // namespace app
