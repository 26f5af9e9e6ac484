// Reference board for Quorvel: a hobby servo turns an ultrasonic range sensor of the
// trigger/echo kind through 0..180..0 degrees, one degree per step, and after each step the
// board prints one line "angle,distance" (centimetres) at 9600 baud.
//
// Wiring (Arduino Uno, ATmega328P at 16 MHz):
//   servo signal  -> D9 (OC1A, driven by Timer1 in hardware, so the pulse never jitters)
//   sensor TRIG   -> D7
//   sensor ECHO   -> D8
//   servo and sensor power from 5V/GND (the servo preferably from its own supply).

const uint8_t SERVO_PIN = 9;
const uint8_t TRIGGER_PIN = 7;
const uint8_t ECHO_PIN = 8;

const unsigned long BAUD = 9600;

// Pulse widths of the usual hobby servo: 544 us at 0 degrees, 2400 us at 180 degrees, every
// 20 ms. Timer1 counts at 2 MHz (prescaler 8), so one count is half a microsecond.
const uint16_t PULSE_AT_0_US = 544;
const uint16_t PULSE_AT_180_US = 2400;
const uint16_t COUNTS_PER_US = 2;
const uint16_t SERVO_PERIOD_COUNTS = 40000;

// A one-degree step takes a 60-degrees-per-0.15-s servo 2.5 ms, but the new width only
// reaches it with the next 20 ms pulse; 30 ms covers both with margin.
const unsigned long STEP_SETTLE_MS = 30;
// Long enough to swing the servo across its whole range to 0 after a reset.
const unsigned long HOMING_MS = 600;

// Sound takes 58 us per centimetre for the round trip. The sensor reaches about 4 m; a
// timeout just past that keeps a missing echo from stalling the sweep.
const unsigned long US_PER_CM = 58;
const unsigned long MAX_RANGE_CM = 400;
const unsigned long ECHO_TIMEOUT_US = MAX_RANGE_CM * US_PER_CM + 1000;

const int MIN_ANGLE = 0;
const int MAX_ANGLE = 180;

int angle = MIN_ANGLE;
int direction = 1;

// The width of the servo pulse in Timer1 counts; the compare interrupt reads it.
volatile uint16_t pulse_counts = PULSE_AT_0_US * COUNTS_PER_US;

// Timer1 runs free (normal mode) and OC1A toggles in hardware on every compare match, so the
// pulse edges never jitter, however late the interrupt that schedules the next edge runs.
void start_servo_pulses() {
    digitalWrite(SERVO_PIN, LOW);
    pinMode(SERVO_PIN, OUTPUT);
    noInterrupts();
    TCCR1A = 0;
    TCCR1B = _BV(CS11);
    OCR1A = TCNT1 + SERVO_PERIOD_COUNTS;
    TIFR1 = _BV(OCF1A);
    TCCR1A = _BV(COM1A0);
    TIMSK1 = _BV(OCIE1A);
    interrupts();
}

// Runs just after each toggle: a pin now high ends its pulse after the pulse width, a pin now
// low rises again when the 20 ms period is over. The 16-bit counter wraps, and so does the sum.
ISR(TIMER1_COMPA_vect) {
    const bool pulse_started = PINB & _BV(PINB1);
    OCR1A += pulse_started ? pulse_counts : SERVO_PERIOD_COUNTS - pulse_counts;
}

void point_servo(int degrees) {
    const unsigned long span = PULSE_AT_180_US - PULSE_AT_0_US;
    const unsigned long pulse_us = PULSE_AT_0_US + span * degrees / MAX_ANGLE;
    // A 16-bit variable is written in two halves; the interrupt must not read it in between.
    noInterrupts();
    pulse_counts = pulse_us * COUNTS_PER_US;
    interrupts();
}

// The round trip to the nearest obstacle in microseconds, or 0 when no echo came back in time.
unsigned long echo_round_trip_us() {
    digitalWrite(TRIGGER_PIN, LOW);
    delayMicroseconds(2);
    digitalWrite(TRIGGER_PIN, HIGH);
    delayMicroseconds(10);
    digitalWrite(TRIGGER_PIN, LOW);
    return pulseInLong(ECHO_PIN, HIGH, ECHO_TIMEOUT_US);
}

unsigned long distance_cm() {
    const unsigned long round_trip_us = echo_round_trip_us();
    if (round_trip_us == 0) {
        // Nothing within reach: report the edge of the range, which the display treats as
        // "no obstacle".
        return MAX_RANGE_CM;
    }
    return (round_trip_us + US_PER_CM / 2) / US_PER_CM;
}

void report(int degrees, unsigned long centimetres) {
    Serial.print(degrees);
    Serial.print(',');
    Serial.println(centimetres);
}

void next_angle() {
    if (angle + direction > MAX_ANGLE || angle + direction < MIN_ANGLE) {
        direction = -direction;
    }
    angle += direction;
}

void setup() {
    Serial.begin(BAUD);
    pinMode(TRIGGER_PIN, OUTPUT);
    digitalWrite(TRIGGER_PIN, LOW);
    pinMode(ECHO_PIN, INPUT);
    point_servo(MIN_ANGLE);
    start_servo_pulses();
    // Has no comma, so the display drops it as start-up chatter.
    Serial.println("Quorvel radar ready");
    delay(HOMING_MS);
}

void loop() {
    point_servo(angle);
    delay(STEP_SETTLE_MS);
    report(angle, distance_cm());
    next_angle();
}
