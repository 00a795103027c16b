# Every source file of the plug-in's shared code, listed explicitly.
set (VANTOR_SOURCES
    Source/PluginProcessor.cpp
    Source/PluginEditor.cpp
    Source/core/LiveMetricsState.cpp
    Source/core/UiSnapshotRing.cpp
    Source/core/VantorShutdownController.cpp
    Source/core/AnalysisSnapshot.cpp
    Source/core/SafeJson.cpp
    Source/core/RealtimeMonitoring.cpp
    Source/core/DebugLog.cpp
    Source/core/VantorDiagnostics.cpp
    Source/metering/AudioRingBuffer.cpp
    Source/metering/AudioAnalysisFifo.cpp
    Source/metering/TruePeakInterpolator.cpp
    Source/metering/KWeightedWindow.cpp
    Source/metering/Ebur128Meter.cpp
    Source/metering/LevelAnalyser.cpp
    Source/metering/RealTimeAnalyser.cpp
    Source/metering/LevelMetricsEngine.cpp
    Source/spectral/SimpleSpectrumAnalyser.cpp
    Source/spectral/SpectrogramColourMap.cpp
    Source/spectral/SpectrogramColumnBuffer.cpp
    Source/spectral/SpectrogramEngine.cpp
    Source/modules/StereoTapBuffer.cpp
    Source/modules/StereoAnalysisEngine.cpp
)
