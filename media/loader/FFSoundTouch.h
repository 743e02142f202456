// Declarations of the SoundTouch C interface, for the types of its slots
// only (no header of it is installed; nothing links it). No library set the
// program loads contains it.
#pragma once

extern "C" {
typedef void* HSOUNDTOUCH_QNB;
HSOUNDTOUCH_QNB soundtouch_createInstance();
void soundtouch_destroyInstance(HSOUNDTOUCH_QNB h);
const char* soundtouch_getVersionString();
void soundtouch_getVersionString2(char* versionString, int bufferSize);
unsigned int soundtouch_getVersionId();
void soundtouch_setRate(HSOUNDTOUCH_QNB h, float newRate);
void soundtouch_setTempo(HSOUNDTOUCH_QNB h, float newTempo);
void soundtouch_setRateChange(HSOUNDTOUCH_QNB h, float newRate);
void soundtouch_setTempoChange(HSOUNDTOUCH_QNB h, float newTempo);
void soundtouch_setPitch(HSOUNDTOUCH_QNB h, float newPitch);
void soundtouch_setPitchOctaves(HSOUNDTOUCH_QNB h, float newPitch);
void soundtouch_setPitchSemiTones(HSOUNDTOUCH_QNB h, float newPitch);
void soundtouch_setChannels(HSOUNDTOUCH_QNB h, unsigned int numChannels);
void soundtouch_setSampleRate(HSOUNDTOUCH_QNB h, unsigned int srate);
void soundtouch_flush(HSOUNDTOUCH_QNB h);
void soundtouch_putSamples(HSOUNDTOUCH_QNB h, const float* samples, unsigned int numSamples);
void soundtouch_clear(HSOUNDTOUCH_QNB h);
int soundtouch_setSetting(HSOUNDTOUCH_QNB h, int settingId, int value);
int soundtouch_getSetting(HSOUNDTOUCH_QNB h, int settingId);
unsigned int soundtouch_numUnprocessedSamples(HSOUNDTOUCH_QNB h);
unsigned int soundtouch_receiveSamples(HSOUNDTOUCH_QNB h, float* outBuffer,
                                       unsigned int maxSamples);
unsigned int soundtouch_numSamples(HSOUNDTOUCH_QNB h);
int soundtouch_isEmpty(HSOUNDTOUCH_QNB h);
}
