// Messages exchanged with the HMI server outside of pages.

// One HMI value addressed by its URI; the value travels as text in valueString.
struct UxGetSetValue {
  1: required string uri
  2: optional bool valueBool
  3: optional i32 valueInt
  4: optional double valueDouble
  5: optional string valueString
  6: optional bool useEventCall
}

struct UxHeartbeat {
  1: required string appId
  2: required i32 value
}
