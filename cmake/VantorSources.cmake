# Every source file of the plug-in's shared code, listed explicitly.
set (VANTOR_SOURCES
    Source/PluginProcessor.cpp
    Source/PluginEditor.cpp
    Source/core/LiveMetricsState.cpp
    Source/core/UiSnapshotRing.cpp
    Source/core/VantorShutdownController.cpp
    Source/core/AnalysisSnapshot.cpp
    Source/core/SafeJson.cpp
    Source/core/DebugLog.cpp
    Source/core/VantorDiagnostics.cpp
    Source/metering/AudioRingBuffer.cpp
    Source/metering/AudioAnalysisFifo.cpp
)
