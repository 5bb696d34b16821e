// Value holders of the HMI: a required value and the optional HMI value
// address ("amqp://<page>_<parameter>_<property>") under which the HMI server
// and the edger exchange that one value.

struct UxBool {
  1: required bool value
  2: optional string value_URI
}

struct UxInteger {
  1: required i32 value
  2: optional string value_URI
}

struct UxLong {
  1: required i64 value
  2: optional string value_URI
}

struct UxDouble {
  1: required double value
  2: optional string value_URI
}

struct UxString {
  1: required string value
  2: optional string value_URI
}
